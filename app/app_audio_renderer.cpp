/*
 * Holds the fades, set-up and copying that Process and RenderBlocks use for each device buffer.
 * Channels lie one after the other: channel c starts at c * n in a device buffer and at c *
 * kAppBlockSize in a block buffer. Whole blocks are rendered straight into device memory, while
 * one that overruns the buffer goes through the block buffers. Prepare must come before a stream's
 * first callback, since it sizes everything used there.
 */
#include "app/app_audio_renderer.h"

#include <cstring>

namespace iplug {

// Over four frames the gains are 0, 0.25, 0.5, 0.75 going up and 0.75, 0.5, 0.25, 0 going down, so
// a fade-out ends exactly at the silence that follows.
void ApplyFades(double* buffer, int nChans, int nFrames, bool down) {
    if (nFrames <= 0) return;
    const double scale = 1.0 / nFrames;
    for (int c = 0; c < nChans; ++c) {
        double* channel = buffer + static_cast<size_t>(c) * nFrames;
        for (int i = 0; i < nFrames; ++i)
            channel[i] *= (down ? nFrames - 1 - i : i) * scale;
    }
}

void AppAudioRenderer::Prepare(int nInputs, int nOutputs) {
    mInputs = std::max(nInputs, 0);
    mOutputs = std::max(nOutputs, 0);
    mInputChannelPtrs.assign(mInputs, nullptr);
    mOutputChannelPtrs.assign(mOutputs, nullptr);
    mInputScratch.assign(static_cast<size_t>(mInputs) * kAppBlockSize, 0.0);
    mOutputScratch.assign(static_cast<size_t>(mOutputs) * kAppBlockSize, 0.0);
    mBlockFramePos = 0;
    mCallbacksSinceStart = 0;
    mFadeOutRequested.store(false);
    mFadeOutDone.store(false);
}

// Points the lists at frame `frame` of each device channel (n frames long).
// Without a device buffer for a direction, the block buffers stand in.
void AppAudioRenderer::PointAtDevice(double* output, double* input, int n, int frame) {
    if (!input) FillInputScratch(nullptr, n, 0, 0);
    // With n = 256 and frame = 64, channel 1 starts at sample 320.
    for (int c = 0; c < mInputs; ++c)
        mInputChannelPtrs[c] = input ? input + static_cast<size_t>(c) * n + frame
                                     : mInputScratch.data() + c * kAppBlockSize;
    for (int c = 0; c < mOutputs; ++c)
        mOutputChannelPtrs[c] = output ? output + static_cast<size_t>(c) * n + frame
                                       : mOutputScratch.data() + c * kAppBlockSize;
}

void AppAudioRenderer::PointAtScratch() {
    for (int c = 0; c < mInputs; ++c) mInputChannelPtrs[c] = mInputScratch.data() + c * kAppBlockSize;
    for (int c = 0; c < mOutputs; ++c) mOutputChannelPtrs[c] = mOutputScratch.data() + c * kAppBlockSize;
}

// The block's later input frames are not there yet: they count as silence.
void AppAudioRenderer::FillInputScratch(const double* input, int n, int frame, int frames) {
    // For n = 100 the second block takes frames 64 to 99 and zeros its last 28.
    if (!input) frames = 0;
    for (int c = 0; c < mInputs; ++c) {
        double* block = mInputScratch.data() + c * kAppBlockSize;
        if (frames > 0)
            std::memcpy(block, input + static_cast<size_t>(c) * n + frame, sizeof(double) * frames);
        std::memset(block + frames, 0, sizeof(double) * (kAppBlockSize - frames));
    }
}

// For n = 100, 36 frames go out at frame 64, and the next buffer begins with the remaining 28,
// from = 36.
void AppAudioRenderer::CopyScratchOut(double* output, int n, int frame, int from, int frames) {
    if (!output) return;
    for (int c = 0; c < mOutputs; ++c)
        std::memcpy(output + static_cast<size_t>(c) * n + frame,
                    mOutputScratch.data() + c * kAppBlockSize + from, sizeof(double) * frames);
}

void AppAudioRenderer::Silence(double* output, int n) {
    if (output) std::memset(output, 0, sizeof(double) * static_cast<size_t>(n) * mOutputs);
}

}  // namespace iplug
