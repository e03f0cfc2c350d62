#pragma once

// Collects what the protocol and WAV classes print on standard output
// while it lives, and gives standard output back when it goes.

#include <QString>
#include <QStringList>

#include <iostream>
#include <sstream>

class CoutCapture
{
public:
    CoutCapture() : m_old(std::cout.rdbuf(m_text.rdbuf())) {}
    ~CoutCapture() { std::cout.rdbuf(m_old); }
    CoutCapture(const CoutCapture&) = delete;
    CoutCapture& operator=(const CoutCapture&) = delete;

    QString text() const { return QString::fromStdString(m_text.str()); }
    QStringList lines() const { return text().split('\n', Qt::SkipEmptyParts); }

private:
    std::ostringstream m_text;
    std::streambuf* m_old;
};
