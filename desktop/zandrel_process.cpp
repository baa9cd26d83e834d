/*
 * Feeds the core one block at a time. ProcessMidiMsg queues events in mEvents; the next
 * ProcessBlock hands them over with zeroed float buffers, empties the queue and copies the result
 * to the host's doubles. OnReset grows those buffers, whose size bounds the block length that
 * renders. Wheel, bend, held notes and peak go into atomics that OnIdle reads for the stats.
 */
#include <algorithm>
#include <cmath>

#include "desktop/zandrel.h"

namespace {

constexpr float kPeakDecay = 0.92f;  // per block
constexpr int kDefaultBlockSize = 1024;

}  // namespace

void Zandrel::OnReset() {
    const int n = GetBlockSize() > 0 ? GetBlockSize() : kDefaultBlockSize;
    if (mBufferL.size() < static_cast<size_t>(n)) {
        mBufferL.assign(static_cast<size_t>(n), 0.0f);
        mBufferR.assign(static_cast<size_t>(n), 0.0f);
    }
    mCore->prepare(GetSampleRate(), n);
    mCore->reset();
}

void Zandrel::ProcessMidiMsg(const iplug::IMidiMsg& msg) {
    if (mEvents.size() >= kMaxEvents) return;
    zancore::MidiMsg e;
    e.frameOffset = msg.mOffset;
    e.status = msg.mStatus;
    e.data1 = msg.mData1;
    e.data2 = msg.mData2;
    // Program change (0xC0) and channel pressure (0xD0) carry one data byte. The mask drops the
    // channel and the bit between those two: 0xD5 & 0xE0 is 0xC0, so length 2.
    e.length = (msg.mStatus & 0xE0) == 0xC0 ? 2 : 3;
    mEvents.push_back(e);

    const int kind = msg.mStatus & 0xF0;
    if (kind == 0xB0 && msg.mData1 == 1) mModWheel.store(msg.mData2 & 0x7F, std::memory_order_relaxed);
    if (kind == 0xE0)
        mPitchBend.store(((msg.mData2 & 0x7F) << 7) | (msg.mData1 & 0x7F), std::memory_order_relaxed);
    // A note-on with velocity 0 counts as a release. Note 69 is bit 5 of mHeldHi.
    if (kind == 0x90 || kind == 0x80) {
        const int note = msg.mData1 & 0x7F;
        std::atomic<uint64_t>& mask = note < 64 ? mHeldLo : mHeldHi;
        const uint64_t bit = uint64_t{1} << (note & 63);
        if (kind == 0x90 && msg.mData2 > 0)
            mask.fetch_or(bit, std::memory_order_relaxed);
        else
            mask.fetch_and(~bit, std::memory_order_relaxed);
    }
}

void Zandrel::ProcessBlock(double**, double** outputs, int numFrames) {
    // Nothing is resized here: a block longer than the buffers plays silence and loses its queued
    // events.
    if (numFrames > static_cast<int>(mBufferL.size())) {
        mEvents.clear();
        for (int c = 0; c < 2 && numFrames > 0; ++c) std::fill(outputs[c], outputs[c] + numFrames, 0.0);
        return;
    }
    const int n = std::max(numFrames, 0);
    std::fill(mBufferL.begin(), mBufferL.begin() + n, 0.0f);
    std::fill(mBufferR.begin(), mBufferR.begin() + n, 0.0f);
    mCore->process(mBufferL.data(), mBufferR.data(), numFrames, mEvents.data(), static_cast<int>(mEvents.size()),
                   GetSampleRate());
    mEvents.clear();

    float blockPeak = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float l = mBufferL[static_cast<size_t>(i)];
        const float r = mBufferR[static_cast<size_t>(i)];
        outputs[0][i] = l;
        outputs[1][i] = r;
        blockPeak = std::max({blockPeak, std::fabs(l), std::fabs(r)});
    }
    // The peak jumps up at once and falls slowly: ten silent blocks take 1.0 to about 0.43.
    mPeak.store(std::max(kPeakDecay * mPeak.load(std::memory_order_relaxed), blockPeak), std::memory_order_relaxed);
}
