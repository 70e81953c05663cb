// VAT codes, exemptions, EU membership, split payment and the OSS/IOSS
// regimes of distance sales.
#include <QComboBox>

#include "erp/base/Amounts.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/VatTables.h"
#include "erp/base/IvaSql.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/TipiRigoDoc.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDialect.h"
#include "framework/data/XFields.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;

namespace {

// Gives false for a null dataset too, so callers can test optional fields without a check of their
// own.
bool HasField(TDataSet* ds, const QString& name) { return ds && ds->FindField(name); }

// The value of a combo item: its data when set, else the text before " - ".
QString ValoreVoceCombo(const QComboBox* combo, int index) {
  const QVariant data = combo->itemData(index);
  if (data.isValid() && !data.toString().isEmpty()) return data.toString();
  return combo->itemText(index).section(QStringLiteral(" - "), 0, 0).trimmed();
}

// Runs from the last item to the first because removeItem shifts the following items down; going
// upwards would skip the one after a removed item. Duplicates of the value are removed as well.
void EliminaVoceCombo(QComboBox* combo, const QString& valore) {
  for (int i = combo->count() - 1; i >= 0; --i) {
    if (ValoreVoceCombo(combo, i) == valore) combo->removeItem(i);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Texts of the statements

QString SqlCheckIsoCee() { return QStringLiteral("SELECT FlMembroCEE\r\nFROM Nazioni\r\nWHERE IdIso = :IdIso"); }

// The period includes both ends. The placeholder is written IdContoTP while the column is
// IdContoTp, and DataInizioSplitPayment binds it with the placeholder's spelling.
QString SqlLeggiDateContiSP() {
  return QStringLiteral(
      "SELECT DataInizio\r\nFROM CfgContiSplitPayment\r\nWHERE IdContoTp = :IdContoTP\r\n AND IdConto = :IdConto\r\n"
      " AND :DataElab BETWEEN DataInizio AND DataFine");
}

// The conditions on nation and destination sit in the joins and not in WHERE, so a private
// customer still gives a row when they fail, with empty columns. No row at all means the customer
// is unknown or not private. IdNazioneDest is the destination's nation as stored;
// IdNazioneDestValida is filled just when that nation is an EU member other than Italy and in use.
QString SqlGetNazioneClientePrivatoUE(TTipoDataBase kind) {
  const QString body = QStringLiteral(
      "FROM Clienti C\r\n"
      "LEFT JOIN Nazioni N ON (N.IdNazione = C.IdNazione AND N.FlMembroCEE = 1 AND N.IdIso <> 'IT' AND N.FlUtilizzo = 0)\r\n"
      "LEFT JOIN Destinazioni D ON (D.IdContoTp = 'CL' AND D.IdConto = C.IdConto AND D.IdDestinazione = :IdDestinazione "
      "AND D.FlUtilizzo = 0)\r\n"
      "LEFT JOIN Nazioni ND ON (ND.IdNazione = D.IdNazione AND ND.FlMembroCEE = 1 AND ND.IdIso <> 'IT' AND "
      "ND.FlUtilizzo = 0)\r\n"
      "WHERE C.IdConto = :IdCliente\r\nAND C.FlPrivato = 1");
  if (kind == tdbSQLServer) {
    return QStringLiteral(
               "SELECT ISNULL(N.IdNazione, N'') AS IdNazioneCli, ISNULL(ND.IdNazione, N'') AS IdNazioneDestValida, "
               "ISNULL(D.IdNazione, N'') AS IdNazioneDest\r\n") +
           body;
  }
  return QStringLiteral(
             "SELECT COALESCE(N.IdNazione, '') AS IdNazioneCli, COALESCE(ND.IdNazione, '') AS IdNazioneDestValida, "
             "COALESCE(D.IdNazione, '') AS IdNazioneDest\r\n") +
         body;
}

// Finds the national VAT code that replaces a domestic one. A row for the exact tariff wins over
// the row with an empty tariff, thanks to the descending order, and the single-row limit keeps the
// best match. Regime -1 accepts rows of either regime. The SQL Server text copies the parameters
// into variables, so each placeholder appears once although some values are used twice.
QString SqlLeggiCodiceIvaNazioneUE(TTipoDataBase kind) {
  if (kind == tdbSQLServer) {
    return QStringLiteral(
        "DECLARE @IdNazione NVarchar(3), @IdIva NVarchar(3), @IdTariffa NVarchar(8), @FlTipoRegime Int, "
        "@DataElab DateTime\r\n"
        "SET @IdNazione = :IdNazione\r\nSET @IdIva = :IdIva\r\nSET @IdTariffa = :IdTariffa\r\n"
        "SET @FlTipoRegime = :FlTipoRegime\r\nSET @DataElab = :DataElab\r\n"
        "SELECT TOP 1 FlTipoRegime, IdIvaNazione\r\nFROM CodiciIvaNazione\r\nWHERE IdNazione = @IdNazione\r\n"
        " AND IdIva = @IdIva\r\n AND (IdTariffa = @IdTariffa OR IdTariffa = N'')\r\n"
        " AND (FlTipoRegime = @FlTipoRegime OR @FlTipoRegime = -1)\r\n AND @DataElab BETWEEN DataInizio AND DataFine\r\n"
        "ORDER BY IdTariffa DESC, FlTipoRegime, DataFine, DataInizio");
  }
  // The tariff that is not empty sorts first on every server.
  return XSqlDialect::ForKind(kind).ApplyRowLimit(
      QStringLiteral(
          "SELECT FlTipoRegime, IdIvaNazione\r\nFROM CodiciIvaNazione\r\nWHERE IdNazione = :IdNazione\r\n"
          " AND IdIva = :IdIva\r\n AND (IdTariffa = :IdTariffa OR IdTariffa = '')\r\n"
          " AND (FlTipoRegime = :FlTipoRegime OR :FlTipoRegime = -1)\r\n AND :DataElab BETWEEN DataInizio AND DataFine\r\n"
          "ORDER BY IdTariffa DESC, FlTipoRegime, DataFine, DataInizio"),
      1);
}

// ---------------------------------------------------------------------------
// Export kinds and exemptions

bool TDMIBbas::CheckTipoEsportazione(const QString& IdIva, int FlTipo) {
  // The two fixed codes may be unset and then come back empty. The isEmpty tests below stop an
  // empty IdIva from matching an unset code.
  const QString a41 = LeggiCodiceFisso(QStringLiteral("IdIvaArt41"), QString());
  const QString a82 = LeggiCodiceFisso(QStringLiteral("IdIvaArt82"), QString());
  const auto iva = TrovaAliquotaIva(Database(), IdIva);
  // An unknown VAT code counts as kind 0, so it can pass just by being equal to a fixed code.
  const int k = iva ? iva->Int(QStringLiteral("FlTipoEsportazione")) : 0;
  switch (FlTipo) {
    case 1: return (!a82.isEmpty() && IdIva == a82) || k == 1;
    case 2: return k == 2 || (!a41.isEmpty() && IdIva == a41);
    default: return false;
  }
}

// A code concerns purchases under exemption when its own FlTipoPlafond is set or when it is the
// code named in the configuration. BBAS_LettIntentoValida asks for a declaration on the supplier
// side for these codes alone.
bool TDMIBbas::CheckEsenzioneAcquisti(const QString& IdIva) {
  const auto iva = TrovaAliquotaIva(Database(), IdIva);
  if (iva && iva->Int(QStringLiteral("FlTipoPlafond")) != 0) return true;
  const QString lettere = ConfigStore().BBAS05()->IdIva();
  return !lettere.isEmpty() && lettere == IdIva;
}

// Replaces the VAT code on rows of class 1, 4 or 5 with the substitute stored on the code's own
// record. Each failed lookup, and an empty substitute, returns the code as it came, so the caller
// never loses a code it had.
QString TDMIBbas::AssegnaIdIvaBase(const QString& IdIva, int TipoRigo, int TipoDoc) {
  if (TipoDoc < 0 || TipoRigo <= 0) return IdIva;
  const TTipoRigoDoc* tipo = TrovaTipoRigoDoc(TipoDoc, QString(), TipoRigo);
  if (!tipo) return IdIva;
  const int classe = tipo->FlClasseRigo;
  if (classe != 1 && classe != 4 && classe != 5) return IdIva;
  const auto iva = TrovaAliquotaIva(Database(), IdIva);
  if (!iva) return IdIva;
  const QString omaggio =
      iva->Text(classe == 5 ? QStringLiteral("IdIvaOmaggioImpIva") : QStringLiteral("IdIvaOmaggioImp"));
  return omaggio.isEmpty() ? IdIva : omaggio;
}

// Chooses between the document's exemption and the product's VAT code, then passes the result
// through AssegnaIdIvaBase for the row type. An unknown product leaves the exemption as it is; an
// unknown exemption gives way to the product's code.
QString TDMIBbas::AssegnaIdEsenzioneBase(const QString& IdEsenzione, const QString& IdProdotto, int TipoRigo,
                                         int TipoDoc) {
  TXDatabase& db = Database();
  QString r = IdEsenzione;
  const auto prodotto = TrovaProdotto(db, IdProdotto);
  if (!prodotto) return AssegnaIdIvaBase(r, TipoRigo, TipoDoc);
  const QString v = prodotto->Text(QStringLiteral("IdIva"));
  // Without an exemption the product's own code is the starting point, and the steps below can
  // then only confirm it.
  if (IdEsenzione.isEmpty()) r = v;
  const auto esenzione = TrovaAliquotaIva(db, r);
  if (!esenzione) return AssegnaIdIvaBase(v, TipoRigo, TipoDoc);
  // An exclusion set on the product counts against a code with a rate other than zero. A 10%
  // reduced code on an excluded product is replaced by the product's code, while a 0% code is
  // kept.
  if (ConfrontaValori(2, esenzione->Amount(QStringLiteral("Aliquota")), 0) != 0 &&
      prodotto->Int(QStringLiteral("FlEsclAgIva")) == 1) {
    r = v;  // the product is excluded from exemptions
  } else if (ConfigStore().SBAS01()->FlUsaCodiceIvaAlZero()) {
    // With this setting a product already at zero rate keeps its own code, since the exemption
    // would not change the tax.
    const auto propria = TrovaAliquotaIva(db, v);
    if (propria && ConfrontaValori(2, propria->Amount(QStringLiteral("Aliquota")), 0) == 0) r = v;
  }
  return AssegnaIdIvaBase(r, TipoRigo, TipoDoc);
}

// Works out the exemption of a document header in four steps, each able to override the one
// before: account, destination, invoicing customer, causal. The result is gathered in e and
// written once at the end. An exemption found on an account or destination is kept just when
// BBAS_LettIntentoValida accepts it for vvData; otherwise e is emptied.
void TDMIBbas::BBAS_ImpostaIdEsenzione(int FlTipoAnagrafica, TDataSet* Testa, DayNumber vvData, int FlTipoDocumento) {
  if (!Testa) return;
  TXDatabase& db = Database();
  // The presence of IdCliente decides which header fields are read, while FlTipoAnagrafica decides
  // which table is searched and which account type is the default.
  const bool cliente = HasField(Testa, QStringLiteral("IdCliente"));
  const QString campoConto = cliente ? QStringLiteral("IdCliente") : QStringLiteral("IdFornitore");
  const QString campoTipo = cliente ? QStringLiteral("IdClienteTp") : QStringLiteral("IdFornitoreTp");
  const QString tabella = FlTipoAnagrafica == 0 ? QStringLiteral("Clienti") : QStringLiteral("Fornitori");
  const QString attuale = TestoCampo(Testa, "IdEsenzione");
  QString e = attuale;

  // The validity of an exemption found on an account or destination row.
  auto valida = [&](const QString& tipoConto, const QString& conto, const QString& esenzione) {
    auto riga = RigaEsenzione(tipoConto, conto, esenzione);
    return BBAS_LettIntentoValida(vvData, riga.get(), FlTipoAnagrafica, 0);
  };
  const QString tipoDefault = FlTipoAnagrafica == 0 ? QStringLiteral("CL") : QStringLiteral("FO");
  auto tipoDi = [&](const SqlRow& row) {
    const QString tp = row.Text(QStringLiteral("IdContoTp"));
    return tp.isEmpty() ? tipoDefault : tp;
  };

  // 1. The account, unless a declaration is already chosen.
  const bool letteraScelta = ConfigStore().BBAS05()->FlStoricoLettIntento() &&
                             HasField(Testa, QStringLiteral("KLettera")) && InteroCampo(Testa, "KLettera") != 0;
  // A declaration already chosen on the header, with the history of declarations in use, protects
  // the present exemption from the account's one.
  if (!letteraScelta) {
    if (const auto conto = TrovaConto(db, tabella, TestoCampo(Testa, campoConto))) {
      const QString es = conto->Text(QStringLiteral("IdEsenzione"));
      // An account without an exemption empties the header's one as well. The validity test also
      // runs when the code has not changed, since the declaration may have lapsed at this date.
      if (es != attuale) e = es;
      if (!es.isEmpty() && !valida(tipoDi(*conto), conto->Text(QStringLiteral("IdConto")), es)) e.clear();
    }
  }
  // 2. The destination.
  const int destinazione = InteroCampo(Testa, "IdDestinazione");
  if (destinazione > 0) {
    QString tipoConto = TestoCampo(Testa, campoTipo);
    if (tipoConto.isEmpty()) tipoConto = tipoDefault;
    if (const auto dest = TrovaDestinazione(db, tipoConto, TestoCampo(Testa, campoConto), destinazione)) {
      const QString es = dest->Text(QStringLiteral("IdEsenzione"));
      // An empty exemption on the destination changes nothing, unlike on the account. If the
      // account's code was found invalid, e is empty and the same code on the destination is
      // tested again with the destination's account type.
      if (!es.isEmpty() && es != e) {
        e = es;
        if (!valida(tipoConto, TestoCampo(Testa, campoConto), es)) e.clear();
      }
    }
  }
  // 3. The invoicing customer.
  const QString fatt = TestoCampo(Testa, "IdClienteFatt");
  if (HasField(Testa, QStringLiteral("IdClienteFatt")) && !fatt.isEmpty()) {
    if (const auto conto = TrovaConto(db, tabella, fatt)) {
      const QString es = conto->Text(QStringLiteral("IdEsenzione"));
      // Here an empty value does count: an invoicing customer without an exemption removes the one
      // found so far.
      if (es != e) {
        e = es;
        if (!es.isEmpty() && !valida(tipoDi(*conto), fatt, es)) e.clear();
      }
    }
  }
  // 4. The causal of a supplier-side document.
  const QString causale = TestoCampo(Testa, "IdCausale");
  // Applies to document types above 10. The table depends on the type: 13 and 21 have their own,
  // the others use the supplier invoice causals. The causal's code fills a gap and does not
  // replace an exemption already found.
  if (FlTipoDocumento > 10 && HasField(Testa, QStringLiteral("IdCausale")) && !causale.isEmpty()) {
    const QString tab = FlTipoDocumento == 13   ? QStringLiteral("CausaliFattAut")
                        : FlTipoDocumento == 21 ? QStringLiteral("CLVCausaliFatture")
                                                : QStringLiteral("CausaliFattFor");
    if (const auto caus = TrovaCausale(db, tab, causale)) {
      const QString iva = caus->Text(QStringLiteral("IdIva"));
      if (!iva.isEmpty() && e.isEmpty()) e = iva;
    }
  }
  // The header is written just when the value differs, so an unchanged document keeps its field
  // untouched.
  if (e != attuale) Testa->FieldByName(QStringLiteral("IdEsenzione"))->SetAsString(e);
}

bool TDMIBbas::ValidaIdIva(TDataSet* dsIva, const QString& IdIva, bool CrtlObs) {
  // dsIva is the VAT table the caller has open; without one the company's
  // table is read.
  int utilizzo = 0;
  bool trovato = false;
  if (dsIva) {
    // Locate moves the cursor of the caller's dataset to the row found, and FlUtilizzo is then
    // read from that row.
    trovato = dsIva->Locate(QStringLiteral("IdIva"), IdIva);
    if (trovato) utilizzo = InteroCampo(dsIva, "FlUtilizzo");
  } else if (const auto iva = TrovaAliquotaIva(Database(), IdIva)) {
    trovato = true;
    utilizzo = iva->Int(QStringLiteral("FlUtilizzo"));
  }
  if (!trovato) {
    MostraMessaggio(QStringLiteral("Aliquota Iva <") + IdIva + QStringLiteral("> non esistente"), mtWarning, {mbOK});
    return false;
  }
  // An obsolete code is not refused outright: the user decides, and a yes makes it valid. With
  // CrtlObs false the question is skipped.
  if (CrtlObs && utilizzo != 0) {
    return MostraMessaggio(QStringLiteral("Aliquota Iva <") + IdIva + QStringLiteral("> obsoleta. Proseguo ?"),
                           mtConfirmation, {mbYes, mbNo}, 1) == mrYes;
  }
  return true;
}

// Rejects an exemption just when ValidaIdIva does, that is for a missing code or an obsolete one
// the user declines. A rate other than zero brings at most a message, and the result stays true.
bool TDMIBbas::ValidaIdEsenzione(const QString& IdEsenzione, int FlTipoDocumento) {
  if (IdEsenzione.isEmpty()) return true;
  if (!ValidaIdIva(nullptr, IdEsenzione, true)) return false;
  const auto iva = TrovaAliquotaIva(Database(), IdEsenzione);
  if (!iva || ConfrontaValori(2, iva->Amount(QStringLiteral("Aliquota")), 0) == 0) return true;
  // Purchase types are 10 to 14, 20 to 22 and -2. For them a code with FlLiquidazione 2 may have a
  // rate without the message.
  const bool acquisti = (FlTipoDocumento >= 10 && FlTipoDocumento <= 14) ||
                        (FlTipoDocumento >= 20 && FlTipoDocumento <= 22) || FlTipoDocumento == -2;
  if (acquisti && iva->Int(QStringLiteral("FlLiquidazione")) == 2) return true;
  const int controllo = ConfigStore().BBAS01()->FlTipoControlloEsenzione();
  // Setting 0 gives the message for every type that gets here, setting 1 just for negative types;
  // other values give none. With setting 1, type 11 stays silent and type -1 shows it.
  if (controllo == 0 || (controllo == 1 && FlTipoDocumento < 0)) {
    MostraMessaggio(
        QStringLiteral("Attenzione: l'aliquota dell'esenzione <%1> ha un valore diverso da 0").arg(IdEsenzione),
        mtInformation, {mbOK});
  }
  return true;
}

// ---------------------------------------------------------------------------
// European Union and split payment

bool TDMIBbas::IsCodiceIsoCEE(const QString& IdIso) {
  if (IdIso.isEmpty()) return false;
  // Italy is answered without a query, so the result does not depend on how its row in Nazioni is
  // filled.
  if (IdIso == QLatin1String("IT")) return true;
  const auto row = FirstRow(Database(), SqlCheckIsoCee(), {{QStringLiteral("IdIso"), IdIso}});
  return row && row->Int(QStringLiteral("FlMembroCEE")) == 1;
}

DayNumber TDMIBbas::DataInizioSplitPayment(const QString& IdContoTp, const QString& IdConto, DayNumber DataElab) {
  const auto row = FirstRow(Database(), SqlLeggiDateContiSP(),
                            {{QStringLiteral("IdContoTP"), TextParam(IdContoTp)},
                             {QStringLiteral("IdConto"), TextParam(IdConto)},
                             {QStringLiteral("DataElab"), MidnightOf(DataElab)}});
  // 0 stands for no period covering the date; CheckDataInSplitPayment relies on it.
  return row ? row->Day(QStringLiteral("DataInizio")) : 0;
}

bool TDMIBbas::CheckDataInSplitPayment(const QString& IdContoTp, const QString& IdConto, DayNumber DataElab) {
  // Suppliers follow one start date for the whole company, with no end. Customers need a period of
  // their own that covers the date. Other account types are outside split payment.
  if (IdContoTp == QLatin1String("FO")) {
    const DayNumber inizio = ConfigStore().BCGE01()->DataInizioSplitPayment();
    return inizio != 0 && inizio <= DataElab;
  }
  if (IdContoTp == QLatin1String("CL")) return DataInizioSplitPayment(IdContoTp, IdConto, DataElab) != 0;
  return false;
}

bool TDMIBbas::CheckIsDocumentoVendita(int AFlTipoDocumento) {
  switch (AFlTipoDocumento) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 6:
    case 101: return true;
    default: return false;
  }
}

// ---------------------------------------------------------------------------
// OSS and IOSS

bool TDMIBbas::IsDataValidaOSS(DayNumber AData) {
  const DayNumber inizio = ConfigStore().SBAS03()->DataInizioOSS();
  // A date of 0 means the regime is not configured. Without this test 0 would be earlier than any
  // document date and the regime would seem in force.
  return inizio != 0 && inizio <= AData;
}

bool TDMIBbas::IsDataValidaIOSS(DayNumber AData) {
  const DayNumber inizio = ConfigStore().SBAS03()->DataInizioIOSS();
  return inizio != 0 && inizio <= AData;
}

void TDMIBbas::MostraComboRegimeOSS(QComboBox* AComboRegime) {
  if (!AComboRegime) return;
  const bool oss = ConfigStore().SBAS03()->DataInizioOSS() != 0;
  const bool ioss = ConfigStore().SBAS03()->DataInizioIOSS() != 0;
  // The box is hidden when neither regime is configured, and its items are then left alone.
  AComboRegime->setVisible(oss || ioss);
  if (!(oss || ioss)) return;
  // At this point at least one regime is configured, so at most one item has to go: 1 is OSS and 2
  // is IOSS. Removed items are not put back here.
  if (!oss) {
    EliminaVoceCombo(AComboRegime, QStringLiteral("1"));
  } else if (!ioss) {
    EliminaVoceCombo(AComboRegime, QStringLiteral("2"));
  }
}

// Gives the nation that decides the VAT of a distance sale, or an empty text when the foreign
// rules do not apply: customer not private, or nation Italian, outside the EU or not in use.
QString TDMIBbas::GetNazioneClientePrivatoUE(const QString& IdCliente, int IdDestinazione) {
  TXDatabase& db = Database();
  const auto row = FirstRow(
      db, SqlGetNazioneClientePrivatoUE(db.TipoDataBase()),
      {{QStringLiteral("IdDestinazione"), IdDestinazione}, {QStringLiteral("IdCliente"), TextParam(IdCliente)}});
  if (!row) return {};
  if (IdDestinazione != 0) {
    // A destination without a nation falls back to the customer's. One with a nation is decisive
    // even if not valid: a French customer with goods sent to an Italian address gives an empty
    // text, not France.
    if (row->Text(QStringLiteral("IdNazioneDest")).trimmed().isEmpty())
      return row->Text(QStringLiteral("IdNazioneCli")).trimmed();
    return row->Text(QStringLiteral("IdNazioneDestValida")).trimmed();
  }
  return row->Text(QStringLiteral("IdNazioneCli")).trimmed();
}

// Returns 0 for no regime, 1 for OSS and 2 for IOSS. OSS is tested first, so it wins on dates when
// both are in force.
int TDMIBbas::CalcolaTipoRegimeOSSDocumento(const QString& AIdCliente, int AIdDestinazione, DayNumber ADataDocumento) {
  if (GetNazioneClientePrivatoUE(AIdCliente, AIdDestinazione).isEmpty()) return 0;
  if (IsDataValidaOSS(ADataDocumento)) return 1;
  if (IsDataValidaIOSS(ADataDocumento)) return 2;
  return 0;
}

int TDMIBbas::GetTipoRegimeOSSDocumento(int ATipoDocumento, TDataSet* ADsTestaDoc) {
  TDMIBbas* regole = DMIBbas ? DMIBbas : this;
  // Just types 1 and 6 carry a regime on their header. The -1 for the others is the same value
  // that the national VAT query takes as "either regime".
  if (!regole->CheckIsDocumentoVendita(ATipoDocumento) || (ATipoDocumento != 1 && ATipoDocumento != 6)) return -1;
  return InteroCampo(ADsTestaDoc, "FlTipoRegimeOSS");
}

void TDMIBbas::AssegnaIdIvaClientePrivatoUE(const TParamAssegnaIdIvaClienteUE& AParametri, QString& AIdIva) {
  // AIdIva is both input and output. Each early return leaves the domestic code in place, so the
  // caller needs no separate sign that nothing was replaced.
  if (AIdIva.isEmpty() || AParametri.FlTipoRegimeOSS == 0) return;
  const bool o = IsDataValidaOSS(AParametri.DataDocumento);
  const bool i = IsDataValidaIOSS(AParametri.DataDocumento);
  if (!o && !i) return;
  const QString nazione = GetNazioneClientePrivatoUE(AParametri.IdCliente, AParametri.IdDestinazione);
  if (nazione.isEmpty()) return;
  TXDatabase& db = Database();
  const auto row = FirstRow(db, SqlLeggiCodiceIvaNazioneUE(db.TipoDataBase()),
                            {{QStringLiteral("IdNazione"), nazione},
                             {QStringLiteral("IdIva"), AIdIva},
                             {QStringLiteral("IdTariffa"), TextParam(AParametri.IdTariffaDogana)},
                             {QStringLiteral("FlTipoRegime"), AParametri.FlTipoRegimeOSS},
                             {QStringLiteral("DataElab"), MidnightOf(AParametri.DataDocumento)}});
  if (!row) return;
  const int regime = row->Int(QStringLiteral("FlTipoRegime"));
  // The regime of the row found must itself be in force at the document date. A row of regime 2 is
  // ignored if just OSS has started.
  if ((regime == 1 && o) || (regime == 2 && i)) AIdIva = row->Text(QStringLiteral("IdIvaNazione"));
}

// Regimes 1 and 2 have a fixed VAT account each, which can depend on the accounting causal; other
// values, 0 and -1 included, keep the ordinary account.
QString TDMIBbas::GetContoIvaOSS(int AFlTipoRegime, const QString& AIdContoIva, const QString& AIdCausaleCont) {
  switch (AFlTipoRegime) {
    case 1: return LeggiCodiceFisso(QStringLiteral("IdIvaVenditeOSS"), AIdCausaleCont);
    case 2: return LeggiCodiceFisso(QStringLiteral("IdIvaVenditeIOSS"), AIdCausaleCont);
    default: return AIdContoIva;
  }
}
