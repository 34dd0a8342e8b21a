// The kit's audio decoders by name, one per row of the player's audio decoder table, each a
// libavcodec decoder behind AvAudioDecoder.
#pragma once

#include "AvAudioDecoder.h"

namespace UMC {

#define UMC_AV_AUDIO_DECODER(Class)               \
    class Class : public AvAudioDecoder {         \
        UMC_CLASS_IDENTITY(Class, AvAudioDecoder) \
    public:                                       \
        Class();                                  \
    };

UMC_AV_AUDIO_DECODER(MP3Decoder)  // MPEG-1/MPEG-2 audio layers I to III (ISO/IEC 11172-3, 13818-3)
UMC_AV_AUDIO_DECODER(AC3Decoder)  // ATSC A/52
UMC_AV_AUDIO_DECODER(AACDecoder)  // AAC in ADTS (ISO/IEC 13818-7) or in LATM (14496-3)

#undef UMC_AV_AUDIO_DECODER

}  // namespace UMC
