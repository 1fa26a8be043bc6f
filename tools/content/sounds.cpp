/*
 * Builds each sound by summing decaying sines and filtered noise into a fixed-length buffer of
 * floats. The generators of a Track mix into the same samples through add(), so they may overlap
 * and come in either order, and finish() must come last because it scales and fades the finished
 * mix. synthesizeSounds() makes one Track per effect and hands the two music pieces to
 * musicLoop(), whose Track wraps at its end. encodeWav() stands apart and turns such a buffer into
 * the bytes of a mono 16-bit WAV file.
 */
#include "sounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "noise.h"

namespace velmora::content {

namespace {

constexpr double kRate = kSampleRate;

// Equal temperament: twelve semitones double the frequency, so note(12) is 880 Hz, note(-12) is
// 220 Hz and C4 at -9 comes to about 261.6 Hz.
double note(int semitonesFromA4) {
    return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0);
}

// Note numbers relative to A4.
constexpr int C4 = -9, D4 = -7, E4 = -5, F4 = -4, G4 = -2, A4 = 0, B4 = 2, C5 = 3, D5 = 5, E5 = 7, F5 = 8,
              G5 = 10, A5 = 12, B5 = 14, C6 = 15, E6 = 19, G6 = 22, B6 = 26;
// Adding or taking 12 moves a note by an octave, so C3 + 12 is -9, the same as C4.
constexpr int A3 = -12, F3 = -16, G3 = -14, C3 = -21, D3 = -19, E3 = -17;

// One mono mix in progress. Gains passed to its generators only set the balance within the track,
// since finish() rescales the whole to its own peak.
struct Track {
    std::vector<float> s;
    bool loop = false;  // tails that run past the end wrap to the start

    explicit Track(double seconds, bool looping = false)
        : s(static_cast<std::size_t>(seconds * kRate), 0.f), loop(looping) {}

    // Mixes one value in at sample i. In a one-shot track a sample outside the buffer is dropped,
    // so a tail longer than the track is simply cut.
    void add(long i, double v) {
        const long n = static_cast<long>(s.size());
        // The second modulo turns a negative remainder positive: with n = 176400, index 176410
        // lands on 10 and -1 on 176399. A looping track must hold at least one sample, or this
        // divides by zero.
        if (loop) i = ((i % n) + n) % n;
        if (i >= 0 && i < n) s[static_cast<std::size_t>(i)] += static_cast<float>(v);
    }

    // A soft bell/marimba tone: a few partials with exponential decay and a short attack.
    void bell(double at, double freq, double gain, double decay, double bright = 0.35) {
        const long start = static_cast<long>(at * kRate);
        // After six decay times the envelope is down to about 0.25 %, so stopping there is not
        // heard.
        const long len = static_cast<long>(decay * 6 * kRate);
        for (long k = 0; k < len; ++k) {
            double t = k / kRate;
            // The attack factor is 0 at t = 0 and rises with a 4 ms time constant, so a bell
            // starts without a click.
            double env = (1 - std::exp(-t / 0.004)) * std::exp(-t / decay);
            // The upper partials sit slightly off 2 and 4 times the base, which gives the
            // struck-metal colour, and they die sooner than the base, so the tone mellows as it
            // rings.
            double v = std::sin(2 * M_PI * freq * t) +
                       bright * std::exp(-t / (decay * 0.35)) * std::sin(2 * M_PI * freq * 2.01 * t) +
                       0.12 * std::exp(-t / (decay * 0.2)) * std::sin(2 * M_PI * freq * 3.98 * t);
            add(start + k, gain * env * v);
        }
    }

    // A warm pad chord: detuned sines with slow attack and release.
    void pad(double at, double length, const std::vector<int>& notes, double gain) {
        const long start = static_cast<long>(at * kRate);
        // The 0.6 s beyond the given length is room for the release; a pad therefore sounds longer
        // than its length says.
        const long len = static_cast<long>((length + 0.6) * kRate);
        for (long k = 0; k < len; ++k) {
            double t = k / kRate;
            double env = std::min(1.0, t / 0.35) * (t < length ? 1.0 : std::exp(-(t - length) / 0.18));
            double v = 0;
            for (int n : notes) {
                double f = note(n);
                // The second sine is 0.3 % sharp, so the pair beats slowly: about 1.3 times a
                // second at 440 Hz.
                v += std::sin(2 * M_PI * f * t) + 0.5 * std::sin(2 * M_PI * f * 1.003 * t + 1.0);
            }
            // Dividing by the note count keeps big chords from being louder than small ones. The
            // list must not be empty, or this gives NaN.
            add(start + k, gain * env * v / static_cast<double>(notes.size()));
        }
    }

    // Filtered noise burst (paper, taps).
    void rustle(double at, double length, double gain, double cutoff, std::uint64_t seed) {
        const long start = static_cast<long>(at * kRate);
        const long len = static_cast<long>(length * kRate);
        Rng rng(seed);
        // Coefficient of a one-pole low-pass: a cutoff of 2600 Hz at 22050 Hz gives about 0.52,
        // and a higher cutoff brings it nearer 1, letting more of the raw noise through.
        double lp = 0, a = 1 - std::exp(-2 * M_PI * cutoff / kRate);
        for (long k = 0; k < len; ++k) {
            double t = k / kRate;
            double env = (1 - std::exp(-t / 0.002)) * std::exp(-t / (length * 0.3));
            lp += a * (rng.uniform(-1, 1) - lp);
            add(start + k, gain * env * lp);
        }
    }

    void thump(double at, double freq, double gain, double decay) {
        const long start = static_cast<long>(at * kRate);
        const long len = static_cast<long>(decay * 6 * kRate);
        for (long k = 0; k < len; ++k) {
            double t = k / kRate;
            // The factor on the frequency falls from 1.6 towards 1 with a 15 ms constant, for
            // example 272 Hz towards 170 Hz, which makes the hit sound like a knock instead of a
            // beep.
            double f = freq * (1 + 0.6 * std::exp(-t / 0.015));
            add(start + k,
                gain * (1 - std::exp(-t / 0.002)) * std::exp(-t / decay) * std::sin(2 * M_PI * f * t));
        }
    }

    std::vector<float> finish(double peak = 0.7) {
        float m = 0;
        for (float v : s) m = std::max(m, std::fabs(v));
        // A silent track is left as it is, since scaling it would divide by zero.
        if (m > 0)
            for (float& v : s) v = static_cast<float>(v * peak / m);
        // A loop gets no fade: its last sample runs straight into its first, and a fade would be
        // heard as a dip at each turn.
        if (!loop) {
            // Short fades against clicks at the ends.
            const std::size_t f = std::min<std::size_t>(s.size() / 4, 220);
            // Counts back from the last sample, which becomes exactly 0. The ramp spans 220
            // samples, about 10 ms, or a quarter of a very short track.
            for (std::size_t i = 0; i < f; ++i) s[s.size() - 1 - i] *= static_cast<float>(i) / f;
        }
        return s;
    }
};

// Each chord fills one bar of four beats and each melody entry half a beat, so a melody should
// hold eight entries per chord: 32 for four chords. A longer one wraps onto the start. Each chord
// needs at least one note, its first being the bass.
std::vector<float> musicLoop(const std::vector<std::vector<int>>& chords, const std::vector<int>& melody,
                             double beat, double gain, std::uint64_t seed) {
    const double bar = 4 * beat;
    Track t(bar * chords.size(), true);
    for (std::size_t c = 0; c < chords.size(); ++c) {
        // With half-second beats the pad holds 1.75 s and releases until 2.35 s, so it overlaps
        // the next chord's 0.35 s attack and the chords blend.
        t.pad(c * bar, bar - 0.25, chords[c], 0.22 * gain);
        // A soft bass pluck on the first beat, a lighter one on the third.
        t.bell(c * bar, note(chords[c][0] - 12), 0.35 * gain, 0.45, 0.1);
        t.bell(c * bar + 2 * beat, note(chords[c][0] - 12), 0.22 * gain, 0.35, 0.1);
    }
    Rng rng(seed);
    for (std::size_t i = 0; i < melody.size(); ++i) {
        if (melody[i] == 99) continue;  // rest
        double at = i * beat / 2;
        // A rest takes no random draw, so turning a rest into a note shifts the loudness of the
        // notes after it.
        t.bell(at, note(melody[i]), (0.28 + 0.06 * rng.uniform()) * gain, 0.38, 0.3);
    }
    return t.finish(0.55);
}

}  // namespace

std::map<std::string, std::vector<float>> synthesizeSounds() {
    std::map<std::string, std::vector<float>> out;
    {  // A piece laid on the paper: a soft tap with a little rustle.
        Track t(0.3);
        t.thump(0, 170, 0.8, 0.035);
        t.rustle(0, 0.12, 0.35, 2600, 11);
        out["drop"] = t.finish(0.6);
    }
    {  // The picture completed: a rising bell arpeggio.
        Track t(1.8);
        const int seq[] = {C5, E5, G5, C6};
        for (int i = 0; i < 4; ++i) t.bell(i * 0.11, note(seq[i]), 0.5, 0.35 + 0.08 * i);
        // 0.44 s is the fifth step of the 0.11 s spacing, so this note tops off the arpeggio.
        t.bell(0.44, note(E6), 0.25, 0.6);
        t.pad(0.0, 0.9, {C4, E4, G4}, 0.18);
        out["level_complete"] = t.finish(0.7);
    }
    {  // A new level opens: two gentle notes.
        Track t(0.9);
        t.bell(0, note(G5), 0.5, 0.25);
        t.bell(0.14, note(C6), 0.55, 0.35);
        out["new_level"] = t.finish(0.55);
    }
    {  // The hint: a quick sparkle.
        Track t(0.8);
        const int seq[] = {E6, G6, B6};
        for (int i = 0; i < 3; ++i) t.bell(i * 0.06, note(seq[i]), 0.35, 0.18, 0.2);
        // E7 is about 2637 Hz and its 3.98 partial about 10.5 kHz, just under half the sample
        // rate. A semitone higher would already fold back as a false tone.
        t.bell(0.2, note(E6 + 12), 0.15, 0.3, 0.1);
        out["hint"] = t.finish(0.5);
    }
    {  // A reward: two bright coin-like pings.
        Track t(0.8);
        t.bell(0, note(B5), 0.5, 0.12, 0.5);
        t.bell(0.09, note(E6), 0.6, 0.3, 0.5);
        out["reward"] = t.finish(0.6);
    }
    {  // One tick of the lucky wheel: a tiny wooden click.
        Track t(0.06);
        t.thump(0, 1250, 0.7, 0.006);
        t.rustle(0, 0.02, 0.25, 5000, 23);
        out["spin_tick"] = t.finish(0.5);
    }
    {  // A prize: fanfare arpeggio with shimmer.
        Track t(2.0);
        const int seq[] = {G4, C5, E5, G5, C6, E6};
        for (int i = 0; i < 6; ++i) t.bell(i * 0.08, note(seq[i]), 0.45, 0.3 + 0.05 * i);
        t.pad(0.45, 0.8, {C5, E5, G5}, 0.25);
        // Alternates between G6 and the note five semitones above it, starting 0.1 s after the
        // last arpeggio note.
        for (int i = 0; i < 6; ++i) t.bell(0.5 + i * 0.07, note(G6 + (i % 2) * 5), 0.1, 0.15, 0.1);
        out["prize"] = t.finish(0.7);
    }
    // Music: eight-second loops (the length is a whole number of bars, tails wrap around).
    out["music_menu"] = musicLoop({{C4, E4, G4}, {A3, C4, E4}, {F3, A3, C4}, {G3, B4 - 12, D4}},
                                  {E5, 99, G5, E5, D5, 99, C5, 99, E5, 99, A5, G5, E5, 99, D5, 99,
                                   C5, 99, F5, E5, D5, 99, C5, 99, D5, 99, B4, 99, G4, 99, 99, 99},
                                  0.5, 1.0, 5);
    out["music_play"] = musicLoop(
        {{F3, A3, C4}, {C3 + 12, E3 + 12, G3 + 12}, {D3 + 12, F3 + 12, A3 + 12}, {C3 + 12, E3 + 12, G3 + 12}},
        {A4, 99, 99, C5, 99, 99, F5, 99, E5, 99, 99, G4, 99, 99, C5, 99,
         D5, 99, 99, F5, 99, 99, A4, 99, G4, 99, 99, E4, 99, 99, 99, 99},
        0.5, 0.8, 9);
    return out;
}

// Writes a 44-byte header and then two bytes per sample. Numbers go out byte by byte, lowest
// first, so the result does not depend on the machine's byte order.
std::string encodeWav(const std::vector<float>& samples, int rate) {
    std::string out;
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 255));
    };
    auto u16 = [&](std::uint16_t v) {
        out.push_back(static_cast<char>(v & 255));
        out.push_back(static_cast<char>(v >> 8));
    };
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    out += "RIFF";
    // Counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk, 8 of the data
    // chunk's head, then the samples. Ten samples give 56.
    u32(36 + dataBytes);
    out += "WAVEfmt ";
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(static_cast<std::uint32_t>(rate));
    u32(static_cast<std::uint32_t>(rate * 2));
    u16(2);
    u16(16);
    out += "data";
    u32(dataBytes);
    for (float v : samples) {
        // Clamping comes first because a value past full scale would wrap to the opposite sign in
        // 16 bits. Both ends map to 32767 in size, so -1 becomes -32767.
        auto q = static_cast<std::int16_t>(std::lround(std::clamp(v, -1.f, 1.f) * 32767.f));
        u16(static_cast<std::uint16_t>(q));
    }
    return out;
}

}  // namespace velmora::content
