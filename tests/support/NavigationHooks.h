#pragma once
// The controls' navigation hooks (NavigazioneAttiva, Naviga), which the
// navigation registry installs on its first use and which then ask the
// connection registered with it. A case (or a program start) that uses the
// registry holds this for its length: on the way out the registry forgets its
// connection, which is going, and the hooks are put back as the case found
// them; the registry's own are kept and installed again for a later case of
// the same process. For test programs linking tavo_controls.
#include "framework/controls/KDBCtrls.h"
#include "framework/controls/XNavigation.h"

#include <functional>
#include <tuple>
#include <utility>

namespace tavotest {

class ScopedNavigationHooks {
 public:
  ScopedNavigationHooks() : found_(NavigazioneAttiva(), Naviga()) {
    Navigation();
    if (Registry().first)
      std::tie(NavigazioneAttiva(), Naviga()) = Registry();
    else
      Registry() = {NavigazioneAttiva(), Naviga()};
  }
  ~ScopedNavigationHooks() {
    Navigation().RegisterDatabase(nullptr);
    std::tie(NavigazioneAttiva(), Naviga()) = found_;
  }
  ScopedNavigationHooks(const ScopedNavigationHooks&) = delete;
  ScopedNavigationHooks& operator=(const ScopedNavigationHooks&) = delete;

 private:
  using Hooks = std::pair<std::function<bool(const QString&)>, std::function<void(const QString&, const QString&)>>;
  static Hooks& Registry() {
    static Hooks hooks;
    return hooks;
  }
  Hooks found_;
};

}  // namespace tavotest
