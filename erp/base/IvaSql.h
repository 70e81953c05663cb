#pragma once
// The statements of the VAT rules: the SQL Server texts the system has
// always sent, the portable ones for the other servers.

#include <QString>

#include "framework/data/XDatabaseTypes.h"

QString SqlCheckIsoCee();
QString SqlLeggiDateContiSP();
QString SqlGetNazioneClientePrivatoUE(TTipoDataBase kind);
QString SqlLeggiCodiceIvaNazioneUE(TTipoDataBase kind);
