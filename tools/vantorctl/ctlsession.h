// SPDX-License-Identifier: MIT
#pragma once

#include "ctlcommand.h"
#include "nevcommandcontroller.h"

#include <QEventLoop>
#include <QObject>

#include <memory>

// One recorder's command channel for the length of one subcommand: connect,
// send, wait for the answer with the context's time-out. Failures are
// written to the context's error stream and leave exitCode() set.
class CtlSession : public QObject
{
public:
    explicit CtlSession(CtlContext& ctx);

    // A dotted IPv4 address only: names would mean a lookup. *why gets the
    // line to print when it is refused.
    static bool parseAddress(const QString& text, PelIpAddr* addr, QString* why = nullptr);

    bool open(const QString& address);

    std::shared_ptr<const NevEnquireCmd> enquire();
    std::shared_ptr<const NevJobSetupCmd> jobSetup(const JobSettingsMap& settings);
    // The time the recorder answers with, through *answeredTime.
    bool setTime(int seconds, int* answeredTime);

    int exitCode() const { return m_exit; }
    NevCommandController& controller() { return m_ctl; }

private:
    bool send(NevControlMsgPayload& payload);
    // Runs the event loop until answered() or the time-out.
    bool waitFor(const char* what);
    void answered();
    void fail(int code, const QString& text);

    CtlContext& m_ctx;
    NevCommandController m_ctl;
    QString m_address;
    int m_exit = CTL_OK;
    bool m_done = false;
    QEventLoop* m_loop = nullptr;
};
