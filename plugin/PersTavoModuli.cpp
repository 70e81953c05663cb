#include "plugin/PersTavoModuli.h"

namespace {

const char* const kUnita[] = {"PersTavoModuli", "_PersTavoModuli", nullptr};

// Packages the host provides; none of them is part of this system.
const char* const kPackageRichiesti[] = {"ZT4DMS",
                                         "ZT4Com",
                                         "ZT4DMB",
                                         "ZT4Base",
                                         "BRV102Vcl",
                                         "rbRCL1825",
                                         "rbRTL1825",
                                         "DbxDevartSQLServerDriver250",
                                         "DbxDevartInterBaseDriver250",
                                         "rtl250",
                                         "vcl250",
                                         "vcldb250",
                                         "dbrtl250",
                                         "dsnap250",
                                         "xmlrtl250",
                                         "vclimg250",
                                         "vclx250",
                                         "vclwinx250",
                                         "vclie250",
                                         "dbexpress250",
                                         "DbxCommonDriver250",
                                         nullptr};

// Two blanks before "Base": the host shows the text as it stands.
const TPackageInfoTable kInfo = {"Libreria Tavo VCL  Base", kUnita, kPackageRichiesti};

}  // namespace

extern "C" {

bool EseguiScelta(TFMDIMainBase*, const char*) { return false; }

const TPackageInfoTable* GetPackageInfoTable() { return &kInfo; }

// The package's units keep no state: nothing to set up or tear down.
void Initialize() {}
void Finalize() {}
}
