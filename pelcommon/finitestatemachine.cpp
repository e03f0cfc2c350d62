// SPDX-License-Identifier: MIT
#include "finitestatemachine.h"

FiniteStateMachine::FiniteStateMachine(State initial)
    : m_currentState(initial)
    , m_initialState(initial)
{ }
