#pragma once
// CDungeon: the maze of one floor, the party's cell and facing, the timed step
// or turn in progress with its camera, and the first-person view of the maze
// drawn with the device before the layer windows, with its three overlays (a
// compass, a position marker and, in Velka2, a map revealed along the path).
//
// A step or turn takes 500 ms. At 166 ms a step through a door plays effect
// channel 0, a step into a closed wall plays the bump channel and turns into a
// bump that brings the camera back; at 500 ms the move ends.
//
// Positions stay inside the grid: SetPosition clamps x and y to 0..39 and
// normalises the facing to 0..3 (-1 faces west), and a step that would leave
// the grid through an open boundary wall is a bump, as into a closed wall.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/profile.h"
#include "engine/dungeon/maze_grid.h"
#include "engine/graphics/texture.h"
#include "platform/render/types.h"

namespace velka {

class CArchive;
class CDisplay;
class CImageTable;
class CWindowManager;

// What the dungeon reaches outside itself. Any of them may be null (tests).
struct DungeonLinks {
  CDisplay* display = nullptr;
  CWindowManager* windows = nullptr;
  CImageTable* images = nullptr;
  CArchive* data = nullptr;                     // the "DATA" archive
  std::function<void(int channel)> playEffect;  // effect channel, once
  // Clears the visited-map bit the map reveal uncovers as the party walks.
  std::function<void(int layer, int x, int y)> clearVisited;
};

// Move codes.
enum DungeonMove : int {
  kMoveNone = 0,
  kStepForward = 1,
  kStepBackward = 2,
  kTurnLeft = 3,
  kTurnRight = 4,
  kBumpForward = 5,
  kBumpBackward = 6,
  kBlockedForward = 7,
  kBlockedBackward = 8,
};

class CDungeon {
 public:
  static constexpr uint32_t kSoundTime = 166;  // ms into a move
  static constexpr uint32_t kMoveTime = 500;

  CDungeon(const ProgramFacts& facts, DungeonLinks links);
  ~CDungeon();
  CDungeon(const CDungeon&) = delete;
  CDungeon& operator=(const CDungeon&) = delete;

  // --- the model and movement ---
  // 0; 1 the member was not found; 2 it is shorter than 6561 bytes.
  int LoadMap(const std::string& name);
  // Fills the grid from map-file bytes: 0, or 2 when they are too few.
  int LoadMapBytes(std::span<const uint8_t> file);
  void SetActive(bool on);
  bool Active() const { return active_; }
  void SetPosition(int32_t x, int32_t y, int32_t facing);
  // Moves 1 to 4; anything else, inactive or a move running: nothing.
  void StartMove(int move);
  bool IsMoving() const { return move_ != kMoveNone; }
  int Move() const { return move_; }
  uint32_t MoveTime() const { return moveTime_; }
  // Byte 2 of entry (x, y); 0 outside 0..40.
  uint8_t GetCellData(int32_t x, int32_t y) const;
  void Update(uint32_t ms);
  void UpdateCamera();
  int X() const { return x_; }
  int Y() const { return y_; }
  int Facing() const { return facing_; }
  bool Dirty() const { return dirty_; }
  const MazeGrid& Grid() const { return grid_; }
  MazeGrid& Grid() { return grid_; }

  // --- the camera (world coordinates: X east, Z north, Y up) ---
  const std::array<float, 3>& Eye() const { return eye_; }
  float ViewAngle() const { return angle_; }
  const std::array<float, 3>& ViewDirection() const { return direction_; }
  int CameraX() const { return cameraX_; }
  int CameraY() const { return cameraY_; }

  // --- the view ---
  // 0; 1 vertex buffer not created, 2 not locked, 3 index buffer not
  // created, 4 not locked.
  int InitView();
  void FreeView();
  // 0; 1 slot outside 0..3; 2 the picture was not loaded; 3 no texture.
  int LoadTexture(int32_t slot, const std::string& name);
  void DrawView();
  // Texture slot 0..3 (0 floor, 1 ceiling, 2 wall, 3 door).
  const CTexture& Texture(int slot) const { return textures_[slot]; }
  CTexture& Texture(int slot) { return textures_[slot]; }
  // Lighting and fog (the benchmark turns them off to show their cost).
  void SetLightingAndFog(bool on) { lightingAndFog_ = on; }

  // --- overlays ---
  void ConfigureCompass(int32_t layer, int32_t left, int32_t top, int32_t width, int32_t height);
  void ConfigureMarker(int32_t layer, int32_t width, int32_t height, int32_t offsetX, int32_t offsetY,
                       int32_t scaleX, int32_t scaleY);
  void ConfigureMapReveal(const std::array<int32_t, 15>& values);
  bool MapRevealEnabled() const { return revealEnabled_; }

  // The view's fixed geometry (also for tests).
  struct Level {
    uint32_t start;
    uint32_t count;
  };
  static constexpr std::array<Level, 3> kLevels{{{0, 160}, {160, 48}, {208, 16}}};
  static render::Matrix Projection();
  static render::Matrix LookAt(const std::array<float, 3>& eye, const std::array<float, 3>& dir);

 private:
  // The wall ahead for a facing, or a closed wall when the step would leave
  // the grid.
  uint8_t WallToward(int facing) const;
  void ClearVisited(int x, int y);
  // Eye, heading, direction, camera cell and view matrix from the position
  // and the move (UpdateCamera also refreshes the overlays).
  void ComputeCamera();
  void UpdateCompass();
  void UpdateMarker();
  void UpdateMapReveal();
  int DetailLevel(int x, int y) const;
  void DrawWalls(int textureSlot);
  void DrawFlat(int textureSlot, bool ceiling);
  void DrawMesh(const render::Matrix& world, int level, bool set1);
  void DrawFlatStitches(bool ceiling);

  const ProgramFacts& facts_;
  DungeonLinks links_;

  MazeGrid grid_;
  bool active_ = false;
  bool dirty_ = false;
  int x_ = 0;
  int y_ = 0;
  int facing_ = 0;
  int move_ = kMoveNone;
  uint32_t moveTime_ = 0;
  std::array<float, 3> eye_{0.5f, 0.5f, 39.5f};
  float angle_ = 0;
  std::array<float, 3> direction_{0, 0, 1};
  int cameraX_ = 0;
  int cameraY_ = 0;

  // The view.
  std::shared_ptr<render::VertexBuffer> vertices_;
  std::shared_ptr<render::IndexBuffer> indices_;
  std::array<CTexture, 4> textures_;
  render::Material material_;
  render::Light light_;
  render::Matrix projection_;
  render::Matrix view_;
  render::Matrix wallA_;
  render::Matrix wallB_;
  render::Matrix floor_;
  bool lightingAndFog_ = true;
  std::vector<render::LitVertex> stitches_;  // reused from frame to frame

  // Overlays.
  struct Overlay {
    int32_t layer = -1;
    float cx = 0, cy = 0;  // compass centre, or marker offsets
    float hx = 0, hy = 0;  // half sizes
    float sx = 0, sy = 0;  // marker scales
  };
  Overlay compass_;
  Overlay marker_;
  std::array<int32_t, 15> reveal_{};
  bool revealEnabled_ = false;
};

}  // namespace velka
