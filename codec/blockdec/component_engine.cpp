/*
 * Wraps an engine as a LineSource, whose pull callback passes the stored context back to PullLine.
 * The set-up routines return false for any input, and only CreateEngine writes to the engine.
 */
#include "codec/blockdec/component_engine.h"

namespace txw2 {

bool CreateEngine(ComponentEngine* engine, Resolution* resolution, LinePool* pool, bool sixteenBit,
                  float scale, int32_t simdLevel) {
  (void)resolution;
  (void)pool;
  (void)scale;
  // Must precede the writes below; a null engine gives false with nothing touched.
  if (engine == nullptr) return false;
  engine->sixteenBit = sixteenBit;
  engine->simdLevel = simdLevel;
  engine->empty = true;
  return false;
}

void PullLine(ComponentEngine* engine, LineRecord* line) {
  (void)engine;
  (void)line;
}

void DestroyEngine(ComponentEngine* engine) { (void)engine; }

// The source keeps the bare pointer, so the engine must outlive it and stay at the same address.
LineSource EngineLineSource(ComponentEngine* engine) {
  LineSource source;
  // Captures nothing: the cast holds only while context is the ComponentEngine pointer stored
  // below.
  source.pull = [](void* context, LineRecord* line) {
    PullLine(static_cast<ComponentEngine*>(context), line);
  };
  source.context = engine;
  return source;
}

bool SetUpLevel(ComponentEngine* engine, const LevelSpec& spec, LinePool* pool, bool sixteenBit,
                float scale, int32_t simdLevel) {
  (void)engine;
  (void)spec;
  (void)pool;
  (void)sixteenBit;
  (void)scale;
  (void)simdLevel;
  return false;
}

bool SetUpDirectLevel(ComponentEngine* engine, int32_t rows, int32_t columns, bool reversible,
                      bool sixteenBit, int32_t simdLevel) {
  (void)engine;
  (void)rows;
  (void)columns;
  (void)reversible;
  (void)sixteenBit;
  (void)simdLevel;
  return false;
}

}  // namespace txw2
