/*
 * Issues and checks product barcodes, and feeds codes read from a barcode terminal to a caller's
 * callback. New codes come from GeneraBarcode, which joins a company prefix from ProtBarcode, a
 * zero-padded counter and a check digit, skips codes already stored, then raises the counter; the
 * CalcolaBar... methods are thin wrappers over it. Terminal reading goes through a driver library,
 * named in a per-computer settings file, that is loaded on first use and kept in datiTerminale_
 * until destruction. The remaining methods look up obsolete products, duplicate barcodes and units
 * of measure in the database.
 */
#include "erp/accounting/AccountingMessages.h"
#include "erp/accounting/DMI_BPos.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>
#include <QSet>
#include <cmath>

#include "erp/base/SqlRowReader.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFormatSettings.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/XFolders.h"
#include "framework/shell/XIniText.h"
#include "framework/shell/XRegistryStore.h"

using namespace sqlrows;

TDMIBPos* DMIBPos = nullptr;

namespace {

// The largest signed 32-bit integer, used as the ceiling for the Progressivo value written back to
// ProtBarcode.
constexpr qint64 kMaxProgressivo = 2147483647;

// The busy cursor while codes are issued or queued (only with a GUI).
class BusyCursor {
 public:
  // The cast gives null when there is no application object or it has no GUI. The result is kept
  // in on_ so that the destructor pops exactly what was pushed: Qt stacks override cursors, and an
  // unmatched restore would remove someone else's.
  BusyCursor() : on_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    if (on_) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  }
  ~BusyCursor() {
    if (on_) QGuiApplication::restoreOverrideCursor();
  }

 private:
  bool on_;
};

void Info(const QString& text) { MostraMessaggio(text, mtInformation, {mbOK}); }

// A LIKE pattern that matches the text literally at the start ("!" escapes).
QString PrefissoLike(const QString& prefisso) {
  // For example "80_1" becomes "80!_1%". The escape works only with ESCAPE '!' in the query that
  // receives the pattern.
  QString s;
  for (QChar c : prefisso) {
    if (c == u'!' || c == u'%' || c == u'_') s += u'!';
    s += c;
  }
  return s + u'%';
}

// Returns the folder with its trailing slash, so callers can append a file name directly.
QString CartellaBarcode() {
  QString custom = UtenteCorrente().Cartelle.Custom;
  if (!custom.isEmpty() && !custom.endsWith(u'/')) custom += u'/';
  return custom + QStringLiteral("Barcode/");
}

}  // namespace

QString NomeFileCfgTerminale() {
  const QString cartella = CartellaBarcode();
  const QString computer = CartelleSpeciali().NomeComputer();
  const QString perUtente = cartella + computer + u'_' + CartelleSpeciali().NomeUtente() + QStringLiteral("_BCODE.cfg");
  // The user's own file wins over the one shared by the computer. The choice is made again at each
  // call, so a user file added while the program runs is picked up by the next call.
  if (QFileInfo::exists(perUtente)) return perUtente;
  return cartella + computer + QStringLiteral("_BCODE.cfg");
}

QString PercorsoGestoreTerminale(const QString& modulo) {
  const QString cartella =
      ReadRegistryString(TRegistryRoot::LocalMachine, kChiaveGestoriBarcode, kValoreCartellaGestori)
          .value_or(QString())
          .trimmed();
  // A relative folder would be resolved against the current directory, so the library loaded would
  // depend on where the program was started.
  if (cartella.isEmpty() || !QDir::isAbsolutePath(cartella)) return {};
  // Only a bare file name of that folder: no separator, parent, drive or path.
  const QString nome = modulo.trimmed();
  if (nome.isEmpty() || nome.contains(u'/') || nome.contains(u'\\') || nome.contains(u':') ||
      nome == QStringLiteral(".") || nome.contains(QStringLiteral("..")) || QDir::isAbsolutePath(nome))
    return {};
  return QDir(cartella).absoluteFilePath(nome);
}

TDMIBPos::TDMIBPos(QObject* owner) : TXDataModule(owner) {
  setObjectName(QStringLiteral("DMIBPos"));
  SetNameRuntime(QStringLiteral("DMIBPos"));
  datiTerminale_ = TXDatiTerminale();
}

TDMIBPos::~TDMIBPos() {
  ScaricaGestore();
  // The global may already point to a newer instance, because CreaDMIBPos overwrites it; only the
  // instance it still names clears it.
  if (DMIBPos == this) DMIBPos = nullptr;
}

// Returns the module to its "no driver" state and can be called when nothing is loaded. The two
// function pointers lead into the library's code, so they must be cleared together with it.
void TDMIBPos::ScaricaGestore() {
  if (datiTerminale_.HModulo) {
    // Deleting a QLibrary does not unload the library, hence the explicit call first.
    datiTerminale_.HModulo->unload();
    delete datiTerminale_.HModulo;
  }
  datiTerminale_.HModulo = nullptr;
  datiTerminale_.LeggiTerminale = nullptr;
  datiTerminale_.ImpostaConfigurazione = nullptr;
}

void TDMIBPos::SetDatabase(TXDatabase* db) { database_ = db; }

// A database given through SetDatabase takes precedence; otherwise the session is asked at every
// call, so nothing is cached here. Throws when neither gives one, so callers can use the reference
// without a check.
TXDatabase& TDMIBPos::Database() const {
  TXDatabase* db = database_ ? database_ : BRVSession().GetDatabaseByName(QStringLiteral("GlobalDatabase"));
  if (!db) throw XException(QStringLiteral("Connessione al database della ditta (GlobalDatabase) non trovata!"));
  return *db;
}

TDMIBPos* CreaDMIBPos(QObject* owner) {
  DMIBPos = XCreaDataModule<TDMIBPos>(QString::fromLatin1(kDMIBPosClassName), owner);
  return DMIBPos;
}

// Length without the check digit: 7 digits for type 2 (EAN-8), 12 for the other types.
// GeneraBarcode subtracts the prefix from this to size the counter.
int TDMIBPos::LunghezzaBarcode(int Tipo) { return Tipo == 2 ? 7 : 12; }

// Replaces the content of Lista and returns its size. Rows with NumOrdine 0 are left out, and the
// order matters: GeneraBarcode draws from the first prefix before moving to the next.
int TDMIBPos::LeggiLicenze(int Tipo, QStringList& Lista) {
  Lista.clear();
  const int d = LunghezzaBarcode(Tipo);
  for (const SqlRow& r :
       AllRows(Database(),
               QStringLiteral("SELECT NumLicenza FROM ProtBarcode WHERE TipoCodice = :TipoBC AND NumOrdine <> 0\r\n"
                              "ORDER BY NumOrdine, NumLicenza"),
               {{QStringLiteral("TipoBC"), Tipo}})) {
    const QString l = r.Text(QStringLiteral("NumLicenza")).trimmed();
    // A prefix must leave room for at least one counter digit.
    if (!l.isEmpty() && l.size() < d) Lista << l;
  }
  return int(Lista.size());
}

// Gathers stored codes, check digit included, from both product and variant barcodes. UNION drops
// codes present in both tables, which matters because GeneraBarcode compares the size of this list
// with the capacity of the prefix.
QStringList TDMIBPos::LeggiCodiciUsati(int Tipo, const QString& Licenza) {
  QStringList codici;
  for (const SqlRow& r : AllRows(Database(),
                                 QStringLiteral("SELECT DsCodProdotto FROM ArticoliCliFor\r\n"
                                                "WHERE IdContoTp = 'MG' AND IdConto = '' AND TipoCodice = :T\r\n"
                                                "AND DsCodProdotto LIKE :P ESCAPE '!'\r\n"
                                                "UNION\r\n"
                                                "SELECT DsCodProdotto FROM VMVariantiBC\r\n"
                                                "WHERE IdContoTp = 'MG' AND IdConto = '' AND TipoCodice = :T\r\n"
                                                "AND DsCodProdotto LIKE :P ESCAPE '!'\r\n"
                                                "ORDER BY 1"),
                                 {{QStringLiteral("T"), Tipo}, {QStringLiteral("P"), PrefissoLike(Licenza)}}))
    codici << r.Text(QStringLiteral("DsCodProdotto"));
  return codici;
}

// Fills Codici with up to NumeroCodici new codes and returns how many were found, which can be
// fewer when the prefixes run out. A null or empty Licenze means the prefixes from LeggiLicenze.
// The codes are not stored here; just the counter in ProtBarcode moves.
int TDMIBPos::GeneraBarcode(int Tipo, int NumeroCodici, const QStringList* Licenze,
                            const TXCheckUsatoLocale& fnCheckUsato, QStringList& Codici) {
  Codici.clear();
  const int d = LunghezzaBarcode(Tipo);
  BusyCursor busy;
  QStringList licenze;
  if (Licenze && !Licenze->isEmpty())
    licenze = *Licenze;
  else
    LeggiLicenze(Tipo, licenze);
  for (const QString& licenza : licenze) {
    if (Codici.size() >= NumeroCodici) break;
    const int k = d - int(licenza.size());
    // Eighteen nines still fit in a qint64; a wider counter could overflow max.
    if (k <= 0 || k > 18) continue;
    qint64 max = 0;
    // The highest number with k digits: a 7-digit prefix on a 12-digit code leaves k = 5, so max =
    // 99999.
    for (int i = 0; i < k; ++i) max = max * 10 + 9;
    const QStringList usatiLista = LeggiCodiciUsati(Tipo, licenza);
    if (usatiLista.size() >= max) continue;  // the prefix is full
    const QSet<QString> usati(usatiLista.begin(), usatiLista.end());
    const auto prot = FirstRow(Database(), QStringLiteral("SELECT Progressivo FROM ProtBarcode WHERE NumLicenza = :L"),
                               {{QStringLiteral("L"), TextParam(licenza)}});
    // A prefix passed by the caller but absent from ProtBarcode has no counter and yields no
    // codes.
    if (!prot) continue;
    const qint64 s = prot->Value(QStringLiteral("Progressivo")).toLongLong();
    qint64 massimo = 0;
    for (qint64 j = 1; j <= max && Codici.size() < NumeroCodici; ++j) {
      // Starts just after the stored counter and wraps within 1..max, so j tries each number once.
      // With max = 99999 and s = 99998, j = 1 gives 99999 and j = 2 gives 1. The added max keeps
      // the result in range for a negative s.
      const qint64 numero = (((s - 1 + j) % max) + max) % max + 1;
      QString candidato = licenza + QStringLiteral("%1").arg(numero, k, 10, QLatin1Char('0'));
      // The check digit must be appended before the comparison below, since the stored codes
      // include it. Prefix 1234567 with number 42 gives 123456700042, then 1234567000428.
      if (!CalcoloCheckDigit(Tipo, candidato)) continue;
      if (usati.contains(candidato) || (fnCheckUsato && fnCheckUsato(candidato))) continue;
      Codici << candidato;
      massimo = std::max(massimo, numero);
    }
    // After a wrap the numbers issued can all be below s; the counter then stays put and later
    // calls skip used numbers through the lookup. Once the counter has reached the ceiling,
    // neither the update nor the warning is repeated.
    if (massimo > s && s != kMaxProgressivo) {
      qint64 valore = massimo;
      if (valore >= kMaxProgressivo) {
        MostraMessaggio(QStringLiteral("Attenzione è stato raggiunto il numero massimo di protocollo utilizzabile; il "
                                       "protocollo sarà aggiornato col valore massimo"),
                        mtWarning, {mbOK});
        valore = kMaxProgressivo;
      }
      // One statement that only raises the counter: a concurrent issue that
      // went further is never undone.
      Database().ExecSQL(
          QStringLiteral("UPDATE ProtBarcode SET Progressivo = :V WHERE NumLicenza = :L AND Progressivo < :V"),
          {{QStringLiteral("V"), valore}, {QStringLiteral("L"), TextParam(licenza)}});
    }
  }
  return int(Codici.size());
}

// Reads the settings and loads the driver, returning false without a message; LeggiBarcodes tells
// the user. Port and Parametri are stored even when loading fails.
bool TDMIBPos::CaricaGestoreTerminale() {
  XIniText ini;
  ini.LoadFromFile(NomeFileCfgTerminale());
  datiTerminale_.Port = ini.ReadString(QStringLiteral("Config"), QStringLiteral("Port"));
  datiTerminale_.Parametri = ini.ReadString(QStringLiteral("Config"), QStringLiteral("Parametri"));
  const QString percorso = PercorsoGestoreTerminale(ini.ReadString(QStringLiteral("Config"), QStringLiteral("Modulo")));
  if (percorso.isEmpty() || datiTerminale_.Port.isEmpty() || datiTerminale_.Parametri.isEmpty() ||
      !QFileInfo(percorso).isFile())
    return false;
  auto* lib = new QLibrary(percorso);
  if (!lib->load()) {
    delete lib;
    return false;
  }
  datiTerminale_.HModulo = lib;
  datiTerminale_.ImpostaConfigurazione =
      reinterpret_cast<TXImpostaConfigurazione>(lib->resolve(kImpostaConfigurazione));
  // The reading function is mandatory, and without it the library is unloaded again. So a non-null
  // HModulo implies a usable LeggiTerminale, which LeggiBarcodes relies on.
  datiTerminale_.LeggiTerminale = reinterpret_cast<TXLeggiTerminale>(lib->resolve(kLeggiTerminaleBarcode));
  if (!datiTerminale_.LeggiTerminale) ScaricaGestore();
  return datiTerminale_.HModulo != nullptr;
}

// Returns true when the terminal was read, even if the callback refused some or all of the codes:
// callers must look at NBCErrori and Errori. The outputs are reset first, so an early false leaves
// zeros and empty texts.
bool TDMIBPos::LeggiBarcodes(const TXAccodaRigoDoc& AccodaRigo, int& NBCLetti, int& NBCErrori, QString& Errori,
                             QString& Segnalazioni) {
  NBCLetti = 0;
  NBCErrori = 0;
  Errori.clear();
  Segnalazioni.clear();
  if (!AccodaRigo) {
    Info(QString::fromUtf8(accountingmsg::kAccodamentoNonDefinito));
    return false;
  }
  // Loading is tried again at each call until it succeeds. After that the driver stays loaded, and
  // Port and Parametri keep the values read at that moment.
  if (!datiTerminale_.HModulo) CaricaGestoreTerminale();
  if (!datiTerminale_.HModulo) {
    Info(QString::fromUtf8(accountingmsg::kGestoreTerminaleBarcode));
    return false;
  }
  // Optional entry point, called before every reading so that the driver receives the current
  // settings file name.
  if (datiTerminale_.ImpostaConfigurazione) datiTerminale_.ImpostaConfigurazione(NomeFileCfgTerminale());
  QStringList lista;
  QString messaggio;
  if (!datiTerminale_.LeggiTerminale(datiTerminale_.Port, datiTerminale_.Parametri, lista, messaggio)) {
    // "ESC" is the driver's message for a reading that ends without any notice to the user; the
    // result is still false.
    if (messaggio != QStringLiteral("ESC")) Info(QStringLiteral("Lettura non completata: ") + messaggio);
    return false;
  }
  NBCLetti = int(lista.size());
  QStringList errori, segnalazioni;
  {
    BusyCursor busy;
    QString nuovoProdotto;
    for (const QString& riga : lista) {
      QString codice = riga;
      // A line is a code, optionally followed by a tab and a quantity. Without a tab, or when the
      // text after it is not a number, the quantity is 1.
      long double qta = 1;
      const qsizetype tab = riga.indexOf(u'\t');
      if (tab >= 0) {
        codice = riga.left(tab);
        if (!TryStrToFloat(riga.mid(tab + 1), qta)) qta = 1;
      }
      QString msg;
      const bool ok = AccodaRigo(codice, qta, nuovoProdotto, msg);
      // When the callback reports a different product, the label shows both, as in "A1 (B2)".
      if (nuovoProdotto != codice) codice = codice + QStringLiteral(" (") + nuovoProdotto + u')';
      const QString testa = QStringLiteral("Articolo: ") + codice + QStringLiteral(" - Quantità: ") +
                            FormatFloat(QStringLiteral("#,##0.##"), qta);
      if (!ok) {
        ++NBCErrori;
        errori << testa + QStringLiteral(" - Errori: \n") + msg;
      } else if (!msg.isEmpty()) {
        segnalazioni << testa + QStringLiteral(" - Segnalazioni: \n") + msg;
      }
    }
  }
  Errori = errori.join(u'\n');
  Segnalazioni = segnalazioni.join(u'\n');
  return true;
}

bool TDMIBPos::TestLettoreBarcode() { return QFileInfo::exists(NomeFileCfgTerminale()); }

// Completes BarCode in place. It accepts the code with or without its check digit; a digit already
// there is replaced, not verified, so compare before and after to validate one. On false BarCode
// is unchanged.
bool TDMIBPos::CalcoloCheckDigit(int TipoBarCode, QString& BarCode) {
  const int l = TipoBarCode == 2 ? 8 : 13;
  const int d = l - 1;
  if (BarCode.size() != d && BarCode.size() != l) return false;
  int peso1 = 0, peso3 = 0;
  for (int i = 0; i < d; ++i) {
    const QChar c = BarCode.at(i);
    if (c < u'0' || c > u'9') return false;
    const int cifra = c.unicode() - u'0';
    const bool dispari = (i % 2) == 0;  // positions counted from 1
    // The two lengths weigh positions the opposite way, so that the digit next to the check digit
    // has weight 3: position 12 for type 1, position 7 for type 2.
    if (TipoBarCode == 1)
      (dispari ? peso1 : peso3) += cifra;
    else
      (dispari ? peso3 : peso1) += cifra;
  }
  // For 123456789012 of type 1 the sums are 26 and 22, so 3 * 22 + 26 = 92 and the digit is 8. The
  // outer % 10 turns 10 into 0: 1234567 of type 2 totals 60 and gets 0.
  const int check = (10 - (3 * peso3 + peso1) % 10) % 10;
  BarCode = BarCode.left(d) + QChar(u'0' + check);
  return true;
}

QString TDMIBPos::CalcolaBarCode(int TipoBarcode, const TXCheckUsatoLocale& fnCheckUsato) {
  QStringList codici;
  GeneraBarcode(TipoBarcode, 1, nullptr, fnCheckUsato, codici);
  // value(0) gives an empty string when no code could be issued, where at(0) would be out of
  // range.
  return codici.value(0);
}

QString TDMIBPos::CalcolaBarCodeSuLicenze(int TipoBarcode, const QStringList& NumLicenze,
                                          const TXCheckUsatoLocale& fnCheckUsato) {
  QStringList codici;
  GeneraBarcode(TipoBarcode, 1, &NumLicenze, fnCheckUsato, codici);
  return codici.value(0);
}

// Replaces an obsolete product with its alternative. IdProdotto changes only when the alternative
// is accepted, and the user is then told. A product not found in Articoli also returns true, so
// this is no test of existence.
bool TDMIBPos::TestProdottoBC(QString& IdProdotto, DayNumber DataTest, QString& ErrMsg) {
  ErrMsg.clear();
  auto leggi = [this](const QString& id) {
    return FirstRow(
        Database(),
        QStringLiteral("SELECT FlStato, DataCambioStato, IdProdottoAlt FROM Articoli WHERE IdProdotto = :P"),
        {{QStringLiteral("P"), TextParam(id)}});
  };
  auto obsoleto = [DataTest](const SqlRow& r) {
    // A change dated on the test day already counts; one dated later leaves the product valid for
    // DataTest.
    return r.Int(QStringLiteral("FlStato")) == 1 && !(r.Day(QStringLiteral("DataCambioStato")) > DataTest);
  };
  const auto art = leggi(IdProdotto);
  if (!art || !obsoleto(*art)) return true;
  const QString alt = art->Text(QStringLiteral("IdProdottoAlt"));
  if (alt.isEmpty()) {
    ErrMsg = QStringLiteral("Il prodotto <%1> risulta obsoleto").arg(IdProdotto);
    return false;
  }
  // The alternative must exist and not be obsolete itself. Its own alternative is not followed, so
  // a loop between two products cannot occur.
  const auto altArt = leggi(alt);
  if (!altArt || obsoleto(*altArt)) {
    ErrMsg = QStringLiteral("Il prodotto <%1> risulta obsoleto ed il prodotto alternativo <%2> non è valido")
                 .arg(IdProdotto, alt);
    return false;
  }
  Info(QStringLiteral("Il prodotto <%1> risulta obsoleto ed è stato sostituito dal prodotto alternativo <%2>")
           .arg(IdProdotto, alt));
  IdProdotto = alt;
  return true;
}

int TDMIBPos::CalcolaBarcodeLiberi(int TipoCodice, int NumeroCodici, QStringList& CodiciBarcode,
                                   const TXCheckUsatoLocale& fnCheckUsato) {
  return GeneraBarcode(TipoCodice, NumeroCodici, nullptr, fnCheckUsato, CodiciBarcode);
}

int TDMIBPos::CalcolaBarcodeLiberiSuLicenze(int TipoCodice, int NumeroCodici, const QStringList& NumLicenze,
                                            QStringList& CodiciBarcode, const TXCheckUsatoLocale& fnCheckUsato) {
  return GeneraBarcode(TipoCodice, NumeroCodici, &NumLicenze, fnCheckUsato, CodiciBarcode);
}

// Tells whether Barcode is free for IdProdotto. Among type 1 product codes, a match on the same
// product is allowed, so saving it again passes.
bool TDMIBPos::CheckBarcodeValido(const QString& IdProdotto, const QString& Barcode, QString& ErrMsg) {
  ErrMsg.clear();
  const int dupl = Database()
                       .ScalarValue(QStringLiteral("SELECT COUNT(*) FROM ArticoliCliFor A\r\n"
                                                   "INNER JOIN Articoli P ON P.IdProdotto = A.IdProdotto\r\n"
                                                   "WHERE A.TipoCodice = 1 AND A.DsCodProdotto = :IdProdottoCF\r\n"
                                                   "AND P.IdProdotto <> :IdProdotto"),
                                    {{QStringLiteral("IdProdottoCF"), TextParam(Barcode)},
                                     {QStringLiteral("IdProdotto"), TextParam(IdProdotto)}})
                       .toInt();
  if (dupl >= 1) {
    ErrMsg = QString::fromUtf8(accountingmsg::kBarcodeProdottoEsistente);
    return false;
  }
  // Here nothing excludes the product itself: a variant with this barcode blocks it whichever
  // product the variant belongs to.
  const int duplVM =
      Database()
          .ScalarValue(QStringLiteral("SELECT COUNT(*) FROM VMVariantiBC WHERE DsCodProdotto = :IdProdottoCF"),
                       {{QStringLiteral("IdProdottoCF"), TextParam(Barcode)}})
          .toInt();
  if (duplVM >= 1) {
    ErrMsg = QString::fromUtf8(accountingmsg::kBarcodeVarianteEsistente);
    return false;
  }
  return true;
}

QString TDMIBPos::LeggiSeparatoreEANGS1() {
  XIniText ini;
  if (ini.LoadFromFile(NomeFileCfgTerminale()) &&
      ini.ValueExists(QStringLiteral("Config"), QStringLiteral("SeparatoreEANGS1")))
    return ini.ReadString(QStringLiteral("Config"), QStringLiteral("SeparatoreEANGS1"));
  // Character 29 is the ASCII group separator, which GS1 barcodes use to end variable-length
  // fields.
  return QString(QChar(29));
}

// Also false while the configuration object does not exist.
bool TDMIBPos::GestioneBarcodeUM() { return XZT4Config && XZT4Config->GetBPOS01()->FlBarcodeUm(); }

// Returns the unit tied to the barcode, or AIdUmAttuale when none is found. ORDER BY makes the
// pick repeatable when several rows match.
QString TDMIBPos::LeggiUMBarcode(const QString& AContoTp, const QString& AConto, const QString& AProdotto,
                                 const QString& ABarcode, const QString& AIdUmAttuale) {
  auto leggi = [&](const QString& tp, const QString& conto) {
    const auto r =
        FirstRow(Database(),
                 QStringLiteral("SELECT IdUmProdotto FROM ArticoliCliFor\r\n"
                                "WHERE TipoCodice <> 0 AND TipoCodice <> 100 AND IdUmProdotto <> ''\r\n"
                                "AND IdContoTp = :IdContoTp AND IdConto = :IdConto AND IdProdotto = :IdProdotto\r\n"
                                "AND DsCodProdotto = :Barcode ORDER BY KArtCF"),
                 {{QStringLiteral("IdContoTp"), TextParam(tp)},
                  {QStringLiteral("IdConto"), TextParam(conto)},
                  {QStringLiteral("IdProdotto"), TextParam(AProdotto)},
                  {QStringLiteral("Barcode"), TextParam(ABarcode)}});
    return r ? r->Text(QStringLiteral("IdUmProdotto")) : QString();
  };
  QString um = leggi(AContoTp, AConto);
  // The account's own row has precedence; the in-house "MG" rows are tried only when it gives no
  // unit.
  if (um.isEmpty()) um = leggi(QStringLiteral("MG"), QString());
  // Units differing only in case count as equal, and the caller then gets its own spelling back.
  if (!um.isEmpty() && um.toUpper() != AIdUmAttuale.toUpper()) return um;
  return AIdUmAttuale;
}
