// Speed of one frame of the spinning object and of each of its steps, with
// the real kit drawing into the emulated video memory. Times are per frame;
// the counters divide them by the object's polygons (sec_per_poly), by the
// triangles filled (sec_per_tri) and by the pixels the picture covers
// (sec_per_px), so figures for objects of different sizes can be compared.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "geometry/normals.h"
#include "geometry/shading.h"
#include "geometry/transform.h"
#include "geometry/view.h"
#include "model/loader.h"
#include "model/object.h"
#include "platform/pc/modex.h"
#include "platform/vga.h"
#include "render/clip.h"
#include "render/frame.h"
#include "render/polylist.h"
#include "render/viewing.h"

namespace {

struct AngleSet {
  const char* name;
  std::int16_t x;
  std::int16_t y;
  std::int16_t z;
};

// Face on, a general slant, and one that shows other faces of every sample.
constexpr AngleSet kAngleSets[] = {
    {"a0_0_0", 0, 0, 0},
    {"a30_60_45", 30, 60, 45},
    {"a135_225_315", 135, 225, 315},
};

// Pixels of one 320 x 240 page.
constexpr int kPagePixels = vga::kScreenWidth * vga::kScreenHeight;
// Page offsets count 4-pixel units of the linear view.
constexpr int kPixelsPerOffset = 4;

struct BenchObject {
  std::string name;
  std::string path;
};

struct Triangle {
  std::uint16_t x0, y0, x1, y1, x2, y2, color;
};

// Loads the object and sets everything up as the viewer's start-up and a
// viewing mode do before their first frame.
bool Prepare(const std::string& path, benchmark::State& state) {
  if (LoadObject(path.c_str()) != 0 || PrepareViewing() != 0) {
    state.SkipWithError(("cannot load " + path).c_str());
    return false;
  }
  distance = kDefaultDistance;
  xangle = 0;
  yangle = 0;
  zangle = 0;
  x_set_mode(1, 320);
  x_set_doublebuffer(240);
  return true;
}

void SetAngles(const AngleSet& angles) {
  xangle = angles.x;
  yangle = angles.y;
  zangle = angles.z;
}

// Draws two frames, so that both pages hold this picture and the erase boxes
// are this picture's, then counts the pixels it covers on the hidden page.
int SettleAndCountCovered() {
  for (int i = 0; i < 2; ++i) {
    ShowObject();
    x_page_flip(0, 0);
  }
  ShowObject();
  const std::uint8_t* page =
      vga::memory() + static_cast<std::size_t>(HiddenPageOffs) * kPixelsPerOffset;
  return static_cast<int>(
      std::count_if(page, page + kPagePixels, [](std::uint8_t c) { return c != 0; }));
}

// Every triangle the frame's fans hand to the kit.
std::vector<Triangle> CollectTriangles() {
  std::vector<Triangle> triangles;
  for (int i = 0; i < PolygonList.NumOfPolygons; ++i) {
    ZClip(PolygonList.Polygon[i], ClipArray);
    if (ClipArray.NumOfVertices > 0) XYClip(ClipArray);
    const ClipTYPE* p = ClipArray.Vertex;
    for (int j = 0; j + 2 < ClipArray.NumOfVertices; ++j) {
      const auto w = [](std::int16_t v) { return static_cast<std::uint16_t>(v); };
      triangles.push_back({w(p[0].x), w(p[0].y), w(p[j + 1].x), w(p[j + 1].y), w(p[j + 2].x),
                           w(p[j + 2].y), w(ClipArray.Color)});
    }
  }
  return triangles;
}

void PerUnit(benchmark::State& state, const char* name, double units) {
  if (units > 0) {
    state.counters[name] = benchmark::Counter(
        units, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  }
}

// What every benchmark of a fixed picture reports besides its time.
void ReportPicture(benchmark::State& state, int covered) {
  state.counters["polygons"] = Object.NumOfPolygons;
  state.counters["listed"] = PolygonList.NumOfPolygons;
  state.counters["covered_px"] = covered;
  PerUnit(state, "sec_per_poly", Object.NumOfPolygons);
}

enum class Stage { Frame, Transform, Shade, List, ListSort, Clip, Fill };

struct StageInfo {
  Stage stage;
  const char* name;
};

constexpr StageInfo kStages[] = {
    {Stage::Frame, "Frame"}, {Stage::Transform, "Transform"}, {Stage::Shade, "Shade"},
    {Stage::List, "List"},   {Stage::ListSort, "ListSort"},   {Stage::Clip, "Clip"},
    {Stage::Fill, "Fill"},
};

// One step of the frame (or the whole frame) at a fixed angle set; every
// iteration repeats it on the same state, so the figure is that step alone.
void BM_Stage(benchmark::State& state, Stage stage, std::string path, AngleSet angles) {
  if (!Prepare(path, state)) return;
  SetAngles(angles);
  const int covered = SettleAndCountCovered();
  const std::vector<Triangle> triangles = CollectTriangles();
  switch (stage) {
    case Stage::Frame:
      for (auto _ : state) {
        ShowObject();
        x_page_flip(0, 0);
      }
      break;
    case Stage::Transform:
      for (auto _ : state) {
        Rotate_vector_object();
        benchmark::ClobberMemory();
      }
      PerUnit(state, "sec_per_vertex", Object.NumOfVertices);
      break;
    case Stage::Shade:
      for (auto _ : state) {
        Rotate_Normals();
        CalculateColor();
        benchmark::ClobberMemory();
      }
      break;
    case Stage::List:
      for (auto _ : state) {
        MakePolygonList();
        benchmark::ClobberMemory();
      }
      break;
    case Stage::ListSort:
      // The sort alone would meet a list it sorted itself; rebuilding it
      // each time gives the sort the order it meets in a frame. Its own cost
      // is this figure minus List's.
      for (auto _ : state) {
        MakePolygonList();
        ZSort();
        benchmark::ClobberMemory();
      }
      break;
    case Stage::Clip:
      for (auto _ : state) {
        for (int i = 0; i < PolygonList.NumOfPolygons; ++i) {
          ZClip(PolygonList.Polygon[i], ClipArray);
          if (ClipArray.NumOfVertices > 0) XYClip(ClipArray);
          benchmark::DoNotOptimize(ClipArray.NumOfVertices);
        }
        benchmark::ClobberMemory();
      }
      break;
    case Stage::Fill:
      for (auto _ : state) {
        for (const Triangle& t : triangles) {
          x_triangle(t.x0, t.y0, t.x1, t.y1, t.x2, t.y2, t.color, HiddenPageOffs);
        }
        benchmark::ClobberMemory();
      }
      PerUnit(state, "sec_per_tri", static_cast<double>(triangles.size()));
      PerUnit(state, "sec_per_px", covered);
      break;
  }
  ReportPicture(state, covered);
}

std::string IcospherePath(int level) {
  return std::string(KAL_BENCH_OBJECT_DIR "/ico") + std::to_string(level) + ".K04";
}

// Frames as the all-axes mode draws them: the angles step before each one,
// so the figure is an average over the object's orientations.
void BM_Spin(benchmark::State& state, std::string path) {
  if (path.empty()) path = IcospherePath(static_cast<int>(state.range(0)));
  if (!Prepare(path, state)) return;
  for (auto _ : state) {
    StepAngles(kOnAll);
    ShowObject();
    x_page_flip(0, 0);
  }
  state.counters["polygons"] = Object.NumOfPolygons;
  PerUnit(state, "sec_per_poly", Object.NumOfPolygons);
  state.SetComplexityN(Object.NumOfPolygons);
}

// The whole frame of one object seen from several distances: the polygons
// stay, the pixels they cover change.
void BM_Distance(benchmark::State& state, std::string path) {
  if (!Prepare(path, state)) return;
  SetAngles(kAngleSets[1]);
  distance = static_cast<std::int16_t>(state.range(0));
  const int covered = SettleAndCountCovered();
  const std::vector<Triangle> triangles = CollectTriangles();
  for (auto _ : state) {
    for (const Triangle& t : triangles) {
      x_triangle(t.x0, t.y0, t.x1, t.y1, t.x2, t.y2, t.color, HiddenPageOffs);
    }
    benchmark::ClobberMemory();
  }
  state.counters["covered_px"] = covered;
  PerUnit(state, "sec_per_px", covered);
  state.SetComplexityN(covered);
}

std::vector<BenchObject> FindObjects() {
  std::vector<BenchObject> objects;
  std::vector<std::filesystem::path> samples;
  for (const auto& entry : std::filesystem::directory_iterator(KAL_SOURCE_DIR "/objects")) {
    if (entry.path().extension() == ".K04") samples.push_back(entry.path());
  }
  std::sort(samples.begin(), samples.end());
  for (const auto& p : samples) objects.push_back({p.stem().string(), p.string()});
  for (int level = 0; level <= KAL_BENCH_ICOSPHERE_LEVELS; ++level) {
    objects.push_back({"ico" + std::to_string(level), IcospherePath(level)});
  }
  return objects;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const std::vector<BenchObject> objects = FindObjects();

  for (const BenchObject& o : objects) {
    benchmark::RegisterBenchmark(("Spin/" + o.name).c_str(), BM_Spin, o.path);
  }
  for (const StageInfo& s : kStages) {
    for (const BenchObject& o : objects) {
      for (const AngleSet& a : kAngleSets) {
        benchmark::RegisterBenchmark((std::string(s.name) + "/" + o.name + "/" + a.name).c_str(),
                                     BM_Stage, s.stage, o.path, a);
      }
    }
  }
  // Linear in polygons: the icospheres grow by four times a level. An empty
  // path takes the icosphere of the benchmark's argument.
  benchmark::RegisterBenchmark("Scaling/polygons", BM_Spin, std::string())
      ->DenseRange(0, KAL_BENCH_ICOSPHERE_LEVELS)
      ->Complexity(benchmark::oN);
  // Linear in pixels: the cube's fill from far away to close up.
  const auto cube = std::find_if(objects.begin(), objects.end(),
                                 [](const BenchObject& o) { return o.name == "cube"; });
  if (cube != objects.end()) {
    benchmark::RegisterBenchmark("Scaling/pixels", BM_Distance, cube->path)
        ->Arg(2000)
        ->Arg(1000)
        ->Arg(600)
        ->Arg(400)
        ->Arg(256)
        ->Arg(180)
        ->Complexity(benchmark::oN);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
