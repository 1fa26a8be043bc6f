// Text for the UI: font names resolved to files, SDL_ttf faces per size, rendered lines cached
// as textures (drawn white, tinted per draw).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

#include <SDL.h>
#include <SDL_ttf.h>

#include "platform/ui.h"

namespace velmora::sdl {

struct FontFile {
    std::string path;
    int index = 0;  // face inside a collection (.ttc)
};

// The file for a font name as content uses it ("Comfortaa-Bold", "Quicksand-Bold",
// "NotoSansCJK-Regular", or any installed font's file stem); a path to an existing file is
// taken as it is. Unknown names fall back to DejaVu Sans. Styles are applied to the face.
FontFile resolveFont(std::string_view name);
// The face used when a font lacks a character of the text.
FontFile fallbackFont();

class TextCache {
public:
    explicit TextCache(SDL_Renderer* r);
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    struct Rendered {
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;
        std::uint64_t lastUse = 0;
    };
    // The text in white at `pixelSize`, wrapped at `wrapWidth` pixels (0: only at line breaks),
    // lines aligned by `align` (0 left, 1 centre, 2 right). Null for empty text or when no
    // font opens.
    const Rendered* render(const std::string& text, const std::string& font, int pixelSize, FontStyle style,
                           int wrapWidth, int align);
    // Ends a drawn frame: textures unused for a while are freed.
    void endFrame();
    void clear();
    std::size_t size() const { return texts_.size(); }

private:
    TTF_Font* face(const FontFile& f, int pixelSize);
    static bool covers(TTF_Font* font, std::string_view utf8);

    SDL_Renderer* renderer_;
    bool ttfReady_ = false;
    std::uint64_t frame_ = 0;
    std::map<std::tuple<std::string, int, int>, TTF_Font*> faces_;
    std::map<std::tuple<std::string, std::string, int, int, int, int>, Rendered> texts_;
};

}  // namespace velmora::sdl
