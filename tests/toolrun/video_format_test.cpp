// The picture format every encode ends with, and the sound of MP4 outputs.
#include <gtest/gtest.h>

#include "toolrun/video_format.h"

// evenSide rounds an odd side up and leaves an even one alone, so 853 becomes 854 and 0 stays 0.
// The filter does the same per frame: trunc((853+1)/2)*2 = 854.
TEST(VideoFormat, EvenSides)
{
    const int cases[][2] = {{853, 854}, {479, 480}, {854, 854}, {1, 2}, {0, 0}, {1080, 1080}};
    for (const auto &c : cases)
        EXPECT_EQ(vformat::evenSide(c[0]), c[1]) << c[0];
    EXPECT_EQ(vformat::encodeFilter(),
              QStringLiteral("format=yuv420p,scale=trunc((iw+1)/2)*2:trunc((ih+1)/2)*2,setsar=1"));
}

// The format check ignores letter case ("aac" passes). The argument string copies every track and
// then re-encodes only the tracks an MP4 cannot carry, by index: FLAC at 1 and PCM at 2 become
// aac.
TEST(VideoFormat, SoundTracksMp4CannotCarryAreEncoded)
{
    for (const char *f : {"AAC", "MPEG Audio", "AC-3", "E-AC-3", "Opus", "ALAC", "aac"})
        EXPECT_TRUE(vformat::mp4CarriesAudio(QString::fromUtf8(f))) << f;
    for (const char *f : {"PCM", "ADPCM", "FLAC", "Vorbis", "WMA", ""})
        EXPECT_FALSE(vformat::mp4CarriesAudio(QString::fromUtf8(f))) << f;
    EXPECT_EQ(vformat::mp4AudioCodecArgs({}), QStringLiteral("-c:a copy"));
    EXPECT_EQ(vformat::mp4AudioCodecArgs({QStringLiteral("AAC"), QStringLiteral("AAC")}),
              QStringLiteral("-c:a copy"));
    EXPECT_EQ(vformat::mp4AudioCodecArgs({QStringLiteral("PCM")}), QStringLiteral("-c:a copy -c:a:0 aac"));
    EXPECT_EQ(vformat::mp4AudioCodecArgs({QStringLiteral("AAC"), QStringLiteral("FLAC"), QStringLiteral("PCM")}),
              QStringLiteral("-c:a copy -c:a:1 aac -c:a:2 aac"));
}
