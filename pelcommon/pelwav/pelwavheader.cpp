// SPDX-License-Identifier: MIT
#include "pelwavheader.h"

// Keeps the two records under one owner: the constructor and the setters take a pointer over, the
// destructor deletes what is still held.
PelWavHeader::PelWavHeader(PelWavFmtData* fmt, PelWavInfoData* info, uint32_t dataSize)
    : m_fmt(fmt)
    , m_info(info)
    , m_dataSize(dataSize)
{ }

PelWavHeader::~PelWavHeader()
{
    delete m_fmt;
    delete m_info;
}

void PelWavHeader::setFmt(PelWavFmtData* fmt)
{
    // Setting the record already held must not delete it.
    if (fmt != m_fmt)
        delete m_fmt;
    m_fmt = fmt;
}

void PelWavHeader::setInfo(PelWavInfoData* info)
{
    if (info != m_info)
        delete m_info;
    m_info = info;
}

PelWavFmtData* PelWavHeader::releaseFmt()
{
    PelWavFmtData* fmt = m_fmt;
    // Cleared so that the destructor leaves the caller's record alone.
    m_fmt = nullptr;
    return fmt;
}

PelWavInfoData* PelWavHeader::releaseInfo()
{
    PelWavInfoData* info = m_info;
    m_info = nullptr;
    return info;
}

void PelWavHeader::serialize(size_t*, uint8_t*) const
{ }
