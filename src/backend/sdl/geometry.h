// Triangle batches for SDL_RenderGeometry: filled convex shapes, rounded outlines, soft edges.
//
// Everything here works in output pixels (origin top-left, y down). Shapes are built as
// outlines with the same vertex count at any growth, so rings between two growths of one
// outline (feathered edges, soft shadows, borders) pair vertex i with vertex i.
#pragma once

#include <vector>

#include <SDL.h>

#include "platform/math.h"

namespace velmora::sdl {

using Outline = std::vector<Vec2>;

SDL_Color toSdl(Color c);
// Colour from 0xRRGGBB and an alpha in [0, 1].
Color rgb(unsigned hex, float alpha = 1);
Color withAlpha(Color c, float a);
Color mix(Color a, Color b, float t);

// A blended, linearly filtered texture of a surface (the surface stays the caller's); null
// when SDL cannot make one.
SDL_Texture* blendedTexture(SDL_Renderer* renderer, SDL_Surface* surface);

class Mesh {
public:
    void clear();
    bool empty() const { return vertices_.empty(); }
    int add(Vec2 p, Color c, Vec2 uv = {});
    void triangle(int a, int b, int c);
    // Fan from the first point of a convex outline.
    void fillConvex(const Outline& o, Color c);
    // Band between two outlines of equal size, colour ci along the inner one and co along the outer.
    void ring(const Outline& inner, const Outline& outer, Color ci, Color co);
    // Textured quad; corners in order lower-left, lower-right, upper-right, upper-left on screen
    // terms (any winding works), with their texture coordinates.
    void quad(const Vec2 p[4], const Vec2 uv[4], Color c);
    void draw(SDL_Renderer* r, SDL_Texture* tex = nullptr) const;
    // Summed area of the triangles in pixels (what a draw fills, overlaps counted each time).
    double area() const;
    void translate(float dx, float dy);
    // Every vertex has the same colour.
    bool singleColour() const;
    // Grows the box (x0 > x1: empty) to take in every vertex.
    void growBox(float& x0, float& y0, float& x1, float& y1) const;

private:
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
};

// Counter-clockwise on screen (y down), duplicate and collinear points dropped.
Outline normalizedConvex(const Outline& points);
// A convex outline with its corners rounded by `radius` (clamped so corners never overlap),
// pushed outwards by `grow` (negative: inwards). `arcStep` is the largest angle of one arc
// segment in radians; the vertex count depends on the outline and arcStep only.
Outline roundedOutline(const Outline& convex, float radius, float grow, float arcStep = 0.26f);
// A circle as an outline.
Outline circleOutline(Vec2 center, float radius, int segments = 40);
// Largest corner radius roundedOutline accepts for this outline.
float maxCornerRadius(const Outline& convex);

// Fill with an anti-aliasing fringe of one pixel (half inside, half outside).
void fillSoft(Mesh& m, const Outline& convex, float radius, Color c, float grow = 0);
// A soft shadow: the shape grown by `spread`, fading out over `blur` pixels, shifted by offset.
void shadow(Mesh& m, const Outline& convex, float radius, Vec2 offset, float blur, Color c);

}  // namespace velmora::sdl
