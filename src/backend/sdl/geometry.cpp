/*
 * Builds triangles on the CPU for SDL_RenderGeometry. A point list goes through normalizedConvex
 * to get the positive orientation that the corner code relies on, then roundedOutline turns it
 * into arcs at a chosen growth. fillSoft and shadow make several growths of one outline, fill the
 * innermost and join neighbours with rings whose alpha falls to zero. The results pile up in a
 * Mesh until clear(), so many shapes can share one draw call.
 */
#include "backend/sdl/geometry.h"

#include <algorithm>
#include <cmath>

namespace velmora::sdl {

namespace {
constexpr float kPi = 3.14159265358979f;

// Clamping first keeps the cast in range; 0.5 becomes 127.5 and rounds to 128.
Uint8 channel(float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Positive when the turn from a to b goes the way from +x to +y; the orientation tests below
// depend on this sign.
float cross(Vec2 a, Vec2 b) {
    return a.x * b.y - a.y * b.x;
}
float dot(Vec2 a, Vec2 b) {
    return a.x * b.x + a.y * b.y;
}
// A zero-length vector stays zero rather than being divided by zero.
Vec2 normalized(Vec2 v) {
    float l = v.length();
    return l > 0 ? v / l : Vec2{};
}
// Outward normal of an edge of a positively oriented outline.
Vec2 outwardNormal(Vec2 from, Vec2 to) {
    // For the edge (0,0) to (10,0) of a square reaching down to y = 10, d is (1,0) and the normal
    // (0,-1), away from the inside. A reversed outline would give inward normals.
    Vec2 d = normalized(to - from);
    return {d.y, -d.x};
}
// Turning angle at each vertex of a positively oriented convex outline, in [0, pi).
float turn(Vec2 n0, Vec2 n1) {
    // Normals (0,-1) and (1,0) of a square's corner give cross 1 and dot 0, so a quarter turn.
    // Slightly negative angles from rounding become 0.
    float a = std::atan2(cross(n0, n1), dot(n0, n1));
    return std::max(0.0f, a);
}
}  // namespace

SDL_Color toSdl(Color c) {
    return SDL_Color{channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}

Color rgb(unsigned hex, float alpha) {
    return Color{static_cast<float>((hex >> 16) & 0xFF) / 255.0f,
                 static_cast<float>((hex >> 8) & 0xFF) / 255.0f, static_cast<float>(hex & 0xFF) / 255.0f,
                 alpha};
}

Color withAlpha(Color c, float a) {
    return Color{c.r, c.g, c.b, a};
}

Color mix(Color a, Color b, float t) {
    return Color{lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t), lerp(a.a, b.a, t)};
}

// ---------------------------------------------------------------- Mesh

void Mesh::clear() {
    vertices_.clear();
    indices_.clear();
}

// The returned index is what triangle() expects; it holds until clear().
int Mesh::add(Vec2 p, Color c, Vec2 uv) {
    vertices_.push_back(SDL_Vertex{SDL_FPoint{p.x, p.y}, toSdl(c), SDL_FPoint{uv.x, uv.y}});
    return static_cast<int>(vertices_.size()) - 1;
}

void Mesh::triangle(int a, int b, int c) {
    indices_.push_back(a);
    indices_.push_back(b);
    indices_.push_back(c);
}

void Mesh::fillConvex(const Outline& o, Color c) {
    if (o.size() < 3 || c.a <= 0) return;
    int first = add(o[0], c);
    for (std::size_t i = 1; i < o.size(); ++i) add(o[i], c);
    // Five points give the triangles 0-1-2, 0-2-3 and 0-3-4, counted from first. A concave outline
    // would be filled outside its edges.
    for (int i = 1; i + 1 < static_cast<int>(o.size()); ++i) triangle(first, first + i, first + i + 1);
}

void Mesh::ring(const Outline& inner, const Outline& outer, Color ci, Color co) {
    if (inner.size() != outer.size() || inner.size() < 2 || (ci.a <= 0 && co.a <= 0)) return;
    int n = static_cast<int>(inner.size());
    int base = static_cast<int>(vertices_.size());
    for (int i = 0; i < n; ++i) {
        add(inner[static_cast<std::size_t>(i)], ci);
        add(outer[static_cast<std::size_t>(i)], co);
    }
    for (int i = 0; i < n; ++i) {
        int j = (i + 1) % n;
        // Inner and outer points alternate in the buffer, so pair i sits at base + 2i and base +
        // 2i + 1. The modulo in j joins the last pair to the first and closes the band.
        int a = base + 2 * i, b = base + 2 * i + 1, c = base + 2 * j, d = base + 2 * j + 1;
        triangle(a, b, d);
        triangle(a, d, c);
    }
}

void Mesh::quad(const Vec2 p[4], const Vec2 uv[4], Color c) {
    int base = static_cast<int>(vertices_.size());
    for (int i = 0; i < 4; ++i) add(p[i], c, uv[i]);
    triangle(base, base + 1, base + 2);
    triangle(base, base + 2, base + 3);
}

void Mesh::draw(SDL_Renderer* r, SDL_Texture* tex) const {
    if (indices_.empty()) return;
    SDL_RenderGeometry(r, tex, vertices_.data(), static_cast<int>(vertices_.size()), indices_.data(),
                       static_cast<int>(indices_.size()));
}

bool Mesh::singleColour() const {
    for (const SDL_Vertex& v : vertices_) {
        const SDL_Color& a = v.color;
        // front() is reached just inside the loop, so an empty mesh returns true without touching
        // it.
        const SDL_Color& b = vertices_.front().color;
        if (a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a) return false;
    }
    return true;
}

void Mesh::translate(float dx, float dy) {
    for (SDL_Vertex& v : vertices_) {
        v.position.x += dx;
        v.position.y += dy;
    }
}

void Mesh::growBox(float& x0, float& y0, float& x1, float& y1) const {
    for (const SDL_Vertex& v : vertices_) {
        // The first vertex replaces an empty box instead of being merged with its placeholder
        // bounds. Calling this on several meshes in turn gives their common box.
        if (x0 > x1) {
            x0 = x1 = v.position.x;
            y0 = y1 = v.position.y;
            continue;
        }
        x0 = std::min(x0, v.position.x);
        y0 = std::min(y0, v.position.y);
        x1 = std::max(x1, v.position.x);
        y1 = std::max(y1, v.position.y);
    }
}

double Mesh::area() const {
    double sum = 0;
    for (std::size_t i = 0; i + 2 < indices_.size(); i += 3) {
        const SDL_FPoint a = vertices_[static_cast<std::size_t>(indices_[i])].position;
        const SDL_FPoint b = vertices_[static_cast<std::size_t>(indices_[i + 1])].position;
        const SDL_FPoint c = vertices_[static_cast<std::size_t>(indices_[i + 2])].position;
        // Half the cross product of two sides; fabs makes the winding irrelevant. (0,0), (4,0),
        // (0,3) gives 12 * 0.5 = 6.
        sum += std::fabs(static_cast<double>((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y))) * 0.5;
    }
    return sum;
}

// ---------------------------------------------------------------- outlines

Outline normalizedConvex(const Outline& points) {
    Outline o;
    // Near-equal neighbours would make edges without a usable direction. The outline is closed, so
    // the end is also compared with the start.
    for (Vec2 p : points)
        if (o.empty() || (p - o.back()).length() > 1e-4f) o.push_back(p);
    while (o.size() > 1 && (o.front() - o.back()).length() <= 1e-4f) o.pop_back();
    // The sum is twice the signed area; its sign alone decides whether the order must be reversed.
    float area = 0;
    for (std::size_t i = 0; i < o.size(); ++i) area += cross(o[i], o[(i + 1) % o.size()]);
    if (area < 0) std::reverse(o.begin(), o.end());
    // Drop collinear points: they carry no corner and would only add empty arcs.
    Outline out;
    for (std::size_t i = 0; i < o.size(); ++i) {
        Vec2 prev = o[(i + o.size() - 1) % o.size()], next = o[(i + 1) % o.size()];
        // The tolerance grows with the distance between the neighbours. If fewer than three
        // corners remain the result is empty, which the functions below treat as nothing to draw.
        if (std::fabs(cross(o[i] - prev, next - o[i])) > 1e-6f * (1 + (next - prev).length()))
            out.push_back(o[i]);
    }
    return out.size() >= 3 ? out : Outline{};
}

// Rounding a corner by r uses up r * tan(turn / 2) of both its edges, and the two corners of an
// edge must share its length. In a 10 by 10 square each corner needs 1 per unit of radius, so the
// limit is 10 / 2 = 5.
float maxCornerRadius(const Outline& o) {
    std::size_t n = o.size();
    if (n < 3) return 0;
    std::vector<float> t(n);  // tangent distance per unit radius at each vertex
    for (std::size_t i = 0; i < n; ++i) {
        Vec2 n0 = outwardNormal(o[(i + n - 1) % n], o[i]);
        Vec2 n1 = outwardNormal(o[i], o[(i + 1) % n]);
        // Stopping just short of a half turn keeps the tangent finite.
        t[i] = std::tan(std::min(turn(n0, n1), kPi * 0.999f) * 0.5f);
    }
    float best = 1e30f;
    for (std::size_t i = 0; i < n; ++i) {
        float len = (o[(i + 1) % n] - o[i]).length();
        float need = t[i] + t[(i + 1) % n];
        if (need > 1e-6f) best = std::min(best, len / need);
    }
    return best;
}

Outline roundedOutline(const Outline& o, float radius, float grow, float arcStep) {
    std::size_t n = o.size();
    if (n < 3) return {};
    float r = std::clamp(radius, 0.0f, maxCornerRadius(o));
    Outline out;
    out.reserve(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        Vec2 n0 = outwardNormal(o[(i + n - 1) % n], o[i]);
        Vec2 n1 = outwardNormal(o[i], o[(i + 1) % n]);
        float sweep = turn(n0, n1);
        // Centre of the corner arc: the vertex moved inwards onto both edges' inset lines.
        float denom = std::max(1e-4f, 1 + dot(n0, n1));
        // For the corner (10,0) of a square with r = 2, the normals (0,-1) and (1,0) put the
        // centre at (8,2), two pixels from both edges. The floor on denom avoids dividing by zero
        // at a hairpin corner.
        Vec2 c = o[i] - (n0 + n1) * (r / denom);
        float a0 = std::atan2(n0.y, n0.x);
        // A right angle gives ceil(1.571 / 0.26) = 7 steps, hence 8 points. Radius and growth must
        // stay out of this count, or ring() would reject the pair for unequal sizes.
        int steps = std::max(1, static_cast<int>(std::ceil(sweep / arcStep)));
        // Growth changes the arc radius and leaves the centre alone. A growth below -r would make
        // rr negative and flip the arc, so callers limit it.
        float rr = r + grow;
        for (int k = 0; k <= steps; ++k) {
            float a = a0 + sweep * static_cast<float>(k) / static_cast<float>(steps);
            out.push_back(c + Vec2{std::cos(a), std::sin(a)} * rr);
        }
    }
    return out;
}

// Fewer than 8 segments are raised to 8. A radius of zero collapses in normalizedConvex and yields
// an empty outline.
Outline circleOutline(Vec2 center, float radius, int segments) {
    Outline o;
    segments = std::max(8, segments);
    for (int i = 0; i < segments; ++i) {
        float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(segments);
        o.push_back(center + Vec2{std::cos(a), std::sin(a)} * radius);
    }
    return normalizedConvex(o);
}

void fillSoft(Mesh& m, const Outline& convex, float radius, Color c, float grow) {
    if (convex.size() < 3 || c.a <= 0) return;
    float r = std::clamp(radius, 0.0f, maxCornerRadius(convex));
    // At grow 0 the solid part ends half a pixel inside the edge, but with a radius of 0 the limit
    // -r moves it onto the edge itself.
    float inner = std::max(grow - 0.5f, -r);
    Outline in = roundedOutline(convex, r, inner);
    Outline out = roundedOutline(convex, r, grow + 0.5f);
    m.fillConvex(in, c);
    m.ring(in, out, c, withAlpha(c, 0));
}

void shadow(Mesh& m, const Outline& convex, float radius, Vec2 offset, float blur, Color c) {
    if (convex.size() < 3 || c.a <= 0) return;
    Outline moved = convex;
    for (Vec2& p : moved) p += offset;
    float r = std::clamp(radius, 0.0f, maxCornerRadius(moved));
    // A linear fall-off from half the blur inside the edge to a full blur outside it reads as a
    // soft shadow; the core never inverts past the corner radius.
    float inner = std::max(-blur * 0.5f, -r);
    float outer = blur;
    Outline in = roundedOutline(moved, r, inner);
    // With blur 10 and r = 8 the outlines lie at -5, 1.75 and 10, and alpha drops from full to 45
    // percent and then to 0.
    Outline mid = roundedOutline(moved, r, (inner + outer) * 0.35f);
    Outline out = roundedOutline(moved, r, outer);
    m.fillConvex(in, c);
    m.ring(in, mid, c, withAlpha(c, c.a * 0.45f));
    m.ring(mid, out, withAlpha(c, c.a * 0.45f), withAlpha(c, 0));
}

SDL_Texture* blendedTexture(SDL_Renderer* renderer, SDL_Surface* surface) {
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer, surface);
    if (t) {
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    }
    return t;
}

}  // namespace velmora::sdl
