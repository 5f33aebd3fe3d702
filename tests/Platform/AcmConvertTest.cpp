/*
 * Runs the audio conversion manager calls from opening a stream to closing it, first with PCM
 * sources and then with a driver that the test supplies itself. The PCM test sends one amount of
 * source through a stream in blocks of different sizes and holds the output against the size the
 * stream foretold. The last test registers a callback as a driver, checks that suggestions and
 * size queries are answered by it, then removes it and expects the refusal to return. The callback
 * reports through a global list, which has to be cleared before the driver is added.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Platform/MSAcm.h"
#include "Sound/WaveFile.h"

namespace {

// Converts n source bytes in blocks of `block` bytes; returns the output bytes in total.
size_t ConvertInBlocks(HACMSTREAM s, size_t n, size_t block, const WAVEFORMATEX& src, std::vector<uint8_t>* out) {
    std::vector<uint8_t> in(n, 0x40);
    size_t total = 0, at = 0;
    while (at < n) {
        size_t chunk = std::min(block, n - at);
        DWORD room = 0;
        acmStreamSize(s, DWORD(chunk), &room, ACM_STREAMSIZEF_SOURCE);
        std::vector<uint8_t> dst(room + 64);
        ACMSTREAMHEADER h{};
        h.cbStruct = sizeof h;
        h.pbSrc = in.data() + at;
        h.cbSrcLength = DWORD(chunk);
        h.pbDst = dst.data();
        h.cbDstLength = DWORD(dst.size());
        EXPECT_EQ(acmStreamPrepareHeader(s, &h, 0), MMSYSERR_NOERROR);
        // With this flag a call may leave a partial source frame unused, so the position below
        // moves by the bytes used and the rest is offered again. For 4-byte frames a block of 9999
        // bytes holds 2499 frames and 3 bytes over.
        EXPECT_EQ(acmStreamConvert(s, &h, ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
        EXPECT_TRUE(h.fdwStatus & ACMSTREAMHEADER_STATUSF_DONE);
        acmStreamUnprepareHeader(s, &h, 0);
        // A call that uses nothing would get the same input again without end, so the loop stops
        // and returns what was made so far.
        if (h.cbSrcLengthUsed == 0) break;
        at += h.cbSrcLengthUsed;
        total += h.cbDstLengthUsed;
        if (out) out->insert(out->end(), dst.begin(), dst.begin() + h.cbDstLengthUsed);
        (void)src;
    }
    return total;
}

}  // namespace

// The summed output must not depend on where the blocks are cut. If a stream rounded each block by
// itself instead of carrying its position over, the sum would drift away from the size given for
// the whole source.
TEST(Acm, PcmSizeBySourceEqualsWhatTheConversionsProduce) {
    const WAVEFORMATEX out = MakePcmFormat(44100, 2, 16);
    const WAVEFORMATEX sources[] = {MakePcmFormat(22050, 1, 8),  MakePcmFormat(11025, 2, 16),
                                    MakePcmFormat(48000, 2, 16), MakePcmFormat(32000, 1, 16),
                                    MakePcmFormat(44100, 1, 8),  MakePcmFormat(8000, 1, 8)};
    for (WAVEFORMATEX src : sources) {
        for (size_t block : {size_t(1000), size_t(4410), size_t(9999)}) {
            SCOPED_TRACE(testing::Message() << src.nSamplesPerSec << " Hz " << src.nChannels << "ch " << block);
            WAVEFORMATEX dst = out;
            HACMSTREAM s = nullptr;
            ASSERT_EQ(acmStreamOpen(&s, nullptr, &src, &dst, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME), MMSYSERR_NOERROR);
            const size_t n = 100000 / src.nBlockAlign * src.nBlockAlign;
            DWORD whole = 0;
            ASSERT_EQ(acmStreamSize(s, DWORD(n), &whole, ACM_STREAMSIZEF_SOURCE), MMSYSERR_NOERROR);
            EXPECT_EQ(ConvertInBlocks(s, n, block, src, nullptr), size_t(whole));
            // By destination: that many source bytes never make more than asked for.
            DWORD need = 0;
            // 35280 bytes are a fifth of a second of output at 176400 bytes per second. The source
            // size from this query goes back through the opposite query, and the bound leaves room
            // for one output frame of 4 bytes.
            acmStreamSize(s, 35280, &need, ACM_STREAMSIZEF_DESTINATION);
            DWORD made = 0;
            acmStreamSize(s, need, &made, ACM_STREAMSIZEF_SOURCE);
            EXPECT_LE(made, 35280u + 4);
            acmStreamClose(s, 0);
        }
    }
}

TEST(Acm, SuggestAndOpenRefuseWhatNoDriverDecodes) {
    WAVEFORMATEX src = MakePcmFormat(44100, 2, 16);
    src.wFormatTag = 0x1234;
    WAVEFORMATEX dst{};
    EXPECT_EQ(acmFormatSuggest(nullptr, &src, &dst, sizeof dst, ACM_FORMATSUGGESTF_WFORMATTAG), ACMERR_NOTPOSSIBLE);
    WAVEFORMATEX out = MakePcmFormat(44100, 2, 16);
    HACMSTREAM s = nullptr;
    EXPECT_EQ(acmStreamOpen(&s, nullptr, &src, &out, nullptr, 0, 0, 0), ACMERR_NOTPOSSIBLE);
    WAVEFORMATEX bad = MakePcmFormat(44100, 6, 16);
    EXPECT_EQ(acmStreamOpen(&s, nullptr, &bad, &out, nullptr, 0, 0, 0), ACMERR_NOTPOSSIBLE);
    WAVEFORMATEX pcm = MakePcmFormat(22050, 1, 8);
    // The suggest flag makes the destination's tag an input, so it is set before the call; the
    // rate is left for the call to fill in.
    dst.wFormatTag = WAVE_FORMAT_PCM;
    EXPECT_EQ(acmFormatSuggest(nullptr, &pcm, &dst, sizeof dst, ACM_FORMATSUGGESTF_WFORMATTAG), MMSYSERR_NOERROR);
    EXPECT_EQ(dst.nSamplesPerSec, 22050u);
}

namespace {
std::vector<UINT> g_messages;
// The two groups of messages answer in opposite ways: a DRV_ message succeeds with a nonzero
// value, an ACMDM_ message with MMSYSERR_NOERROR, which is zero.
LRESULT CALLBACK FakeDriver(DWORD_PTR, HACMDRIVERID, UINT msg, LPARAM p1, LPARAM p2) {
    g_messages.push_back(msg);
    switch (msg) {
    case DRV_LOAD: case DRV_ENABLE: case DRV_OPEN: case DRV_CLOSE: case DRV_DISABLE: case DRV_FREE: return 1;
    case ACMDM_FORMAT_SUGGEST: {
        auto* s = reinterpret_cast<ACMDRVFORMATSUGGEST*>(p1);
        if (s->pwfxSrc->wFormatTag != 0x4321) return ACMERR_NOTPOSSIBLE;
        *s->pwfxDst = MakePcmFormat(44100, 2, 16);
        return MMSYSERR_NOERROR;
    }
    case ACMDM_STREAM_OPEN: return MMSYSERR_NOERROR;
    case ACMDM_STREAM_SIZE: {
        auto* z = reinterpret_cast<ACMDRVSTREAMSIZE*>(p2);
        // A fixed factor that the test can recognise: 10 source bytes give 40.
        z->cbDstLength = z->cbSrcLength * 4;
        return MMSYSERR_NOERROR;
    }
    case ACMDM_STREAM_CLOSE: return MMSYSERR_NOERROR;
    default: return MMSYSERR_NOTSUPPORTED;
    }
}
}  // namespace

TEST(Acm, FunctionDriversAreAskedAndRemoved) {
    g_messages.clear();  // nothing heard by an earlier run of this test
    HACMDRIVERID id = nullptr;
    ASSERT_EQ(acmDriverAdd(&id, nullptr, reinterpret_cast<LPARAM>(&FakeDriver), 0,
                           ACM_DRIVERADDF_FUNCTION | ACM_DRIVERADDF_GLOBAL), MMSYSERR_NOERROR);
    // Compared right after the add, before a suggestion or a stream puts further messages in the
    // list.
    EXPECT_EQ(g_messages, (std::vector<UINT>{DRV_LOAD, DRV_ENABLE, DRV_OPEN}));
    WAVEFORMATEX src = MakePcmFormat(44100, 2, 16);
    src.wFormatTag = 0x4321;
    WAVEFORMATEX dst{};
    EXPECT_EQ(acmFormatSuggest(nullptr, &src, &dst, sizeof dst, ACM_FORMATSUGGESTF_WFORMATTAG), MMSYSERR_NOERROR);
    EXPECT_EQ(dst.nChannels, 2);
    HACMSTREAM s = nullptr;
    ASSERT_EQ(acmStreamOpen(&s, nullptr, &src, &dst, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME), MMSYSERR_NOERROR);
    DWORD n = 0;
    EXPECT_EQ(acmStreamSize(s, 10, &n, ACM_STREAMSIZEF_SOURCE), MMSYSERR_NOERROR);
    EXPECT_EQ(n, 40u);
    acmStreamClose(s, 0);
    EXPECT_EQ(acmDriverRemove(id, 0), MMSYSERR_NOERROR);
    // The first removal ends the handle, so the second is refused, and tag 0x4321 has no taker any
    // more.
    EXPECT_EQ(acmDriverRemove(id, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(acmFormatSuggest(nullptr, &src, &dst, sizeof dst, ACM_FORMATSUGGESTF_WFORMATTAG), ACMERR_NOTPOSSIBLE);
}
