/*
 * Turns a font name and a string into a cached white texture that the UI tints when drawing. A
 * request first looks for the finished text; on a miss the name becomes a file, a face of that
 * file is opened or reused, and the wide-coverage face steps in when characters are missing.
 * Failures are stored as null entries in both caches, so a broken font is not reopened for each
 * request. Text entries age by a counter that endFrame advances, while faces stay open until the
 * destructor.
 */
#include "backend/sdl/text.h"

#include <filesystem>

#include "backend/sdl/geometry.h"
#include "platform/log.h"

namespace velmora::sdl {

namespace fs = std::filesystem;

namespace {
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kNotoCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr const char* kNotoCjkBold = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc";
// Frames a rendered text may go unused before its texture is freed.
constexpr std::uint64_t kKeepFrames = 180;

// Next code point of a UTF-8 text (invalid bytes read as U+FFFD).
Uint32 nextCodePoint(std::string_view s, std::size_t& i) {
    // The caller must pass i below s.size(). At least one byte is consumed per call, so a loop
    // over any input ends.
    auto b = static_cast<unsigned char>(s[i++]);
    if (b < 0x80) return b;
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (extra < 0) return 0xFFFD;
    // The mask keeps the payload bits of the lead byte. For E3 81 82, extra is 2 and the mask
    // 0x0F, leaving 3; the two following bytes make it 0xC1 and then 0x3042.
    Uint32 cp = b & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size()) return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return cp;
}

int ttfStyle(FontStyle s) {
    switch (s) {
        case FontStyle::Bold:
            return TTF_STYLE_BOLD;
        case FontStyle::Italic:
            return TTF_STYLE_ITALIC;
        case FontStyle::BoldItalic:
            return TTF_STYLE_BOLD | TTF_STYLE_ITALIC;
        case FontStyle::Normal:
            break;
    }
    return TTF_STYLE_NORMAL;
}
}  // namespace

FontFile resolveFont(std::string_view name) {
    struct Known {
        std::string_view name;
        const char* path;
        int index = 0;
    };
    // The collection holds one face per writing tradition: Japanese, Korean, simplified and
    // traditional Chinese, in that order; the same letters are drawn the way each reader expects.
    static constexpr Known kKnown[] = {
        {"Comfortaa-Bold", "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf"},
        {"Quicksand-Bold", "/usr/share/fonts/truetype/quicksand/Quicksand-Bold.ttf"},
        {"NotoSansCJK-Regular", kNotoCjk},
        {"NotoSansCJKjp-Regular", kNotoCjk, 0},
        {"NotoSansCJKkr-Regular", kNotoCjk, 1},
        {"NotoSansCJKsc-Regular", kNotoCjk, 2},
        {"NotoSansCJKtc-Regular", kNotoCjk, 3},
        {"NotoSansCJKjp-Bold", kNotoCjkBold, 0},
        {"NotoSansCJKkr-Bold", kNotoCjkBold, 1},
        {"NotoSansCJKsc-Bold", kNotoCjkBold, 2},
        {"NotoSansCJKtc-Bold", kNotoCjkBold, 3},
    };
    // A known name whose file is not installed falls through to the searches below and, failing
    // those, to DejaVu.
    for (auto& k : kKnown)
        if (k.name == name && fs::exists(k.path)) return {k.path, k.index};
    if (!name.empty()) {
        std::error_code ec;
        if (fs::is_regular_file(fs::path(name), ec)) return {std::string(name), 0};
        // Any installed font by its file stem, e.g. "Quicksand-Medium" or "NotoSansCJK-Bold".
        for (const char* dir : {"/usr/share/fonts/truetype", "/usr/share/fonts/opentype"}) {
            if (!fs::is_directory(dir, ec)) continue;
            // Looks exactly one folder down. Inside a family .ttf wins over .otf and .ttc, but
            // folder order is unspecified, so a stem present in two families may resolve to
            // either.
            for (auto& family : fs::directory_iterator(dir, ec)) {
                for (const char* ext : {".ttf", ".otf", ".ttc"}) {
                    fs::path p = family.path() / (std::string(name) + ext);
                    if (fs::is_regular_file(p, ec)) return {p.string(), 0};
                }
            }
        }
    }
    return {kDejaVu, 0};
}

FontFile fallbackFont() {
    return {kNotoCjk, 0};
}

TextCache::TextCache(SDL_Renderer* r) : renderer_(r) {
    ttfReady_ = TTF_Init() == 0;
    if (!ttfReady_) log::warn(std::string("text: SDL_ttf unavailable: ") + TTF_GetError());
}

TextCache::~TextCache() {
    clear();
    // Faces must be closed before TTF_Quit, and the textures freed above need the renderer alive,
    // so this cache has to be destroyed before the renderer.
    for (auto& [key, f] : faces_)
        if (f) TTF_CloseFont(f);
    faces_.clear();
    if (ttfReady_) TTF_Quit();
}

void TextCache::clear() {
    for (auto& [key, t] : texts_)
        if (t.texture) SDL_DestroyTexture(t.texture);
    texts_.clear();
}

TTF_Font* TextCache::face(const FontFile& f, int pixelSize) {
    auto key = std::make_tuple(f.path, f.index, pixelSize);
    auto it = faces_.find(key);
    if (it != faces_.end()) return it->second;
    TTF_Font* font = TTF_OpenFontIndex(f.path.c_str(), pixelSize, f.index);
    if (!font) log::warn("text: cannot open font " + f.path + ": " + TTF_GetError());
    faces_.emplace(key, font);  // a failure is remembered too, so it is reported once
    return font;
}

bool TextCache::covers(TTF_Font* font, std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size();) {
        Uint32 cp = nextCodePoint(utf8, i);
        // Spaces and control characters need no glyph, and undecodable bytes say nothing about the
        // font. One other missing glyph moves the whole text to the fallback, so a string never
        // mixes two faces.
        if (cp <= 0x20 || cp == 0xFFFD) continue;
        if (!TTF_GlyphIsProvided32(font, cp)) return false;
    }
    return true;
}

const TextCache::Rendered* TextCache::render(const std::string& text, const std::string& font, int pixelSize,
                                             FontStyle style, int wrapWidth, int align) {
    if (!ttfReady_ || text.empty() || pixelSize <= 0) return nullptr;
    auto key = std::make_tuple(text, font, pixelSize, static_cast<int>(style), wrapWidth, align);
    if (auto it = texts_.find(key); it != texts_.end()) {
        it->second.lastUse = frame_;
        return it->second.texture ? &it->second : nullptr;
    }
    Rendered out;
    out.lastUse = frame_;
    TTF_Font* f = face(resolveFont(font), pixelSize);
    // Texts in scripts the font lacks (Japanese in a Latin font) use the wide-coverage face.
    if (!f || !covers(f, text)) {
        if (TTF_Font* fb = face(fallbackFont(), pixelSize)) f = fb;
    }
    if (f) {
        // The cached face is shared by all styles and alignments of its size, so both are set
        // again before each rendering.
        TTF_SetFontStyle(f, ttfStyle(style));
        TTF_SetFontWrappedAlign(f, align == 1   ? TTF_WRAPPED_ALIGN_CENTER
                                   : align == 2 ? TTF_WRAPPED_ALIGN_RIGHT
                                                : TTF_WRAPPED_ALIGN_LEFT);
        SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), SDL_Color{255, 255, 255, 255},
                                                        static_cast<Uint32>(std::max(0, wrapWidth)));
        if (s) {
            out.texture = blendedTexture(renderer_, s);
            out.width = s->w;
            out.height = s->h;
            SDL_FreeSurface(s);
        }
    }
    // Stored even without a texture, to remember the failure. Map nodes do not move, so the
    // returned pointer holds until endFrame or clear removes the entry.
    auto [it, _] = texts_.emplace(key, out);
    return it->second.texture ? &it->second : nullptr;
}

void TextCache::endFrame() {
    ++frame_;
    for (auto it = texts_.begin(); it != texts_.end();) {
        // A text last used at frame 10 survives while the counter is at most 190 and is freed when
        // it reaches 191.
        if (frame_ - it->second.lastUse > kKeepFrames) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            it = texts_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace velmora::sdl
