#pragma once
// Seams between floor (or ceiling) cells drawn at different detail levels.
// Where a finer mesh meets a coarser one, the finer edge has vertices in the
// middle of the coarser edge's segments (T-junctions). On the screen such a
// vertex rounds a hair off the coarser edge's line, and pixel centres lying on
// that line (common when the view runs along the grid) are then covered by
// neither mesh: a dotted line of the cleared black. Stitches fill those gaps:
// for each coarse segment, the triangles between its straight edge and the
// finer vertices along it. They have no area in the world and cover exactly
// the gap on the screen.
//
// Walls need none: walls meet walls only along upright edges, and as the
// camera neither pitches nor rolls, every vertex of such an edge lands on the
// same screen column.
#include <vector>

#include "engine/dungeon/maze_grid.h"
#include "platform/render/types.h"

namespace velka {

// Appends the stitch triangles (three vertices each, in world space, for an
// identity world matrix) between the floor (or ceiling) cells of the 7 x 7
// block around the camera cell, from the detail levels stored in the grid.
// Positions are exact, so they equal the meshes' own vertices to the bit; the
// texture coordinates and normals are those of the coarser cell's mesh.
void AppendFlatStitches(const MazeGrid& grid, int cameraX, int cameraY, bool ceiling,
                        std::vector<render::LitVertex>& out);

}  // namespace velka
