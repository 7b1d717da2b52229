/*
 * Holds the process's one settings object, created at the first call.
 */
#include "config/fax_config.h"

namespace tv::config {

FaxConfig& TheConfig() {
  static FaxConfig config;
  return config;
}

}  // namespace tv::config
