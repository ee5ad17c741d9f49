/*
 * Reads the pause factor from the environment anew for each pause and sleeps for the scaled time.
 */
#include "core/pause.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace pewq {

double PauseScale() {
  const char* text = std::getenv("PEWQ_PAUSE_SCALE");
  if (text == nullptr || *text == '\0') return 1.0;
  char* end = nullptr;
  const double scale = std::strtod(text, &end);
  // Trailing text ("0.5x"), "inf" and "nan" give 1 as well.
  if (*end != '\0' || !std::isfinite(scale) || scale < 0) return 1.0;
  return scale;
}

void ScaledPause(int ms) {
  if (ms <= 0) return;
  const double scaled = ms * PauseScale();
  if (scaled <= 0) return;
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(scaled));
}

}  // namespace pewq
