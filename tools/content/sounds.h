// The game's sounds, synthesised: short soft effects and two gentle music loops, written as
// 22050 Hz mono 16-bit WAV files under Sounds/.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace velmora::content {

inline constexpr int kSampleRate = 22050;

// Sound name -> samples in [-1, 1].
std::map<std::string, std::vector<float>> synthesizeSounds();
std::string encodeWav(const std::vector<float>& samples, int rate = kSampleRate);

}  // namespace velmora::content
