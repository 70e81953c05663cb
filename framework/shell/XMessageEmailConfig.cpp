/*
 * Builds the shared e-mail settings, with their defaults, on first use.
 */
#include "framework/shell/XMessageEmailConfig.h"

TXMessageEmailMapiConfigFactory& XMessageEmailConfig() {
  static TXMessageEmailMapiConfigFactory config;
  return config;
}
