#include "acid/AcidChunkApi.h"
#include "acid/AcidSettings.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>

TEST(AcidBody, ClearZeroesEverything)
{
    TAcidRiffChunk chunk;
    chunk.AcidData = DecodeAcidChunkData(Bytes(24, 0xA5).data());
    chunk.Clear();
    const TAcidBodyBytes bytes = EncodeAcidChunkData(chunk.AcidData);
    EXPECT_EQ(Hex(TBytes(bytes.begin(), bytes.end())), Hex(Bytes(24, 0)));
}
