// SPDX-License-Identifier: MIT
#pragma once

#include "pelcommonexport.h"

#include "stateevent.h"

// A machine whose states are its own member functions. A derived processor
// registers its handlers with state(&Derived::st_x); a handler consumes what
// it needs from the event, calls transition() when its step is done and
// returns. The owner dispatches again until it is satisfied.
class PELCOMMON_EXPORT FiniteStateMachine
{
public:
    using State = void (FiniteStateMachine::*)(const StateEvent*);

    explicit FiniteStateMachine(State initial);
    virtual ~FiniteStateMachine() = default;

    void addEndState(State s) { m_endState = s; }
    void transition(State s) { m_currentState = s; }
    void dispatch(StateEvent* e) { (this->*m_currentState)(e); }

    bool isAtEndState() const { return m_endState && m_currentState == m_endState; }
    bool isEndState(State s) const { return m_endState && s == m_endState; }

    State currentState() const { return m_currentState; }
    State initialState() const { return m_initialState; }

    template <typename Derived>
    static State state(void (Derived::*handler)(const StateEvent*))
    {
        return static_cast<State>(handler);
    }

private:
    State m_currentState;
    State m_initialState;
    State m_endState = nullptr;
};
