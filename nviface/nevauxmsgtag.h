// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevvaluetag.h"
#include "auxpinmsg.h"

// Message type of the auxiliary pin.
class NVIFACE_EXPORT NevAuxMsgTag : public NevValueTag<NevAuxMsgTag, uint32_t, TAG_AUX_MSG>
{
public:
    explicit NevAuxMsgTag(unsigned int msgType)
        : NevValueTag(msgType)
    { }
    explicit NevAuxMsgTag(AuxPinMsg msgType)
        : NevValueTag(msgType)
    { }

    unsigned int msgType() const { return m_value; }
    void setMsgType(unsigned int msgType) { m_value = msgType; }
    void setMsgType(AuxPinMsg msgType) { m_value = msgType; }
};
