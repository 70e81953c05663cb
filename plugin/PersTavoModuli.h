#pragma once
// The plug-in package the ERP host loads beside its own packages. It handles
// no menu choice of its own: its entry answers false for every choice, so the
// host's dispatcher goes on to the next module.
//
// On this platform the host's mangled, unit-qualified export names do not
// exist: the four entries are exported by their plain names only.

class TFMDIMainBase;

// What the host's loader reads of the package: its description, the units it
// contains and the packages it needs from the host.
struct TPackageInfoTable {
  const char* Descrizione;
  const char* const* Unita;             // null-terminated
  const char* const* PackageRichiesti;  // null-terminated
};

extern "C" {
// Same signature as the agents server's entry: the main window and the
// choice as UTF-8 text. Always false, whatever it gets.
__attribute__((visibility("default"))) bool EseguiScelta(TFMDIMainBase* AForm, const char* AScelta);
__attribute__((visibility("default"))) const TPackageInfoTable* GetPackageInfoTable();
__attribute__((visibility("default"))) void Initialize();
__attribute__((visibility("default"))) void Finalize();
}
