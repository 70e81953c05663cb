// Serials in document prints: the print kind of a document type and causal,
// and the ranges of consecutive serials of one document row.
#include <QRegularExpression>
#include <algorithm>
#include <vector>

#include "erp/base/SqlRowReader.h"
#include "erp/base/VatTables.h"
#include "erp/stock/DMI_BMat.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"

using namespace sqlrows;

// Finds how the serials of a document are printed and turns those of one row into text ranges.
// GetTipoMatricolaStampa tries its keys from the narrowest to the widest, type with causal, type
// alone, then type -1, and gives -1 when serials are switched off or no key matches.
// CreaGruppiMatricoleStampa reads the serials in code order, joins them into groups by the step of
// their class and writes one line per group.
int TDMIBMat::GetTipoMatricolaStampa(int FlTipoDoc, const QString& IdCausale) {
  if (!ConfigStore().GetSMAT01()->FlGesMatricole()) return -1;
  const std::pair<int, QString> chiavi[] = {{FlTipoDoc, IdCausale}, {FlTipoDoc, QString()}, {-1, QString()}};
  for (const auto& [tipo, causale] : chiavi) {
    // A causal stored as NULL compares as empty, so the two wider keys find the rows without a
    // causal.
    const auto r = FirstRow(Database(),
                            QStringLiteral("SELECT FlTipoStampa FROM MATCfgStampe WHERE FlTipoDocumento = :T AND "
                                           "COALESCE( IdCausale, '' ) = :C"),
                            {{QStringLiteral("T"), tipo}, {QStringLiteral("C"), TextParam(causale)}});
    if (r) return r->Int(QStringLiteral("FlTipoStampa"));
  }
  return -1;
}

QString TDMIBMat::CreaGruppiMatricoleStampa(int FlTipoDocumento, int KTesta, int KRigo, int KDettaglio,
                                            const QString& DscDa, const QString& DscA, const QString& NomeTabTemp) {
  QString tabella = QStringLiteral("MATDettMatricole");
  TXDatabase* db = &Database();
  if (!NomeTabTemp.isEmpty()) {
    // The name is glued into the statement: a plain table name only.
    static const QRegularExpression nome(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!nome.match(NomeTabTemp).hasMatch())
      throw XException(QStringLiteral("Nome tabella non valido <%1>").arg(NomeTabTemp));
    tabella = NomeTabTemp;
    // The temporary table is read from the local database, but the class of each serial still
    // comes from Database().
    db = &DatabaseLocale();
  }
  const QList<SqlRow> seriali =
      AllRows(*db,
              QStringLiteral("SELECT IdProdotto, IdMatricola FROM ") + tabella +
                  QStringLiteral(" WHERE FlTipoDocumento = :T AND KTestaDoc = :K AND KRigoDoc = :R AND KDettDoc = :D "
                                 "ORDER BY IdProdotto, IdMatricola"),
              {{QStringLiteral("T"), FlTipoDocumento},
               {QStringLiteral("K"), KTesta},
               {QStringLiteral("R"), KRigo},
               {QStringLiteral("D"), KDettaglio}});
  struct Gruppo {
    QString prodotto;
    int numero = 0;
    QString primo, ultimo;
  };
  std::vector<Gruppo> gruppi;
  auto trova = [&](const QString& prodotto, int numero) -> Gruppo* {
    for (Gruppo& g : gruppi)
      if (g.numero == numero && g.prodotto == prodotto) return &g;
    return nullptr;
  };
  auto progressivo = [](const QString& codice, int lunghezza) {
    bool ok = false;
    // With length 4, AB0012 gives 12 and AB00X2 gives -1, since its last four characters are no
    // number.
    const int n = codice.right(lunghezza).toInt(&ok);
    return ok ? n : -1;
  };
  // The counter runs on across products: if one product ends in group 2, the next one starts in
  // group 2. That does no harm, as groups are looked up and sorted by product too.
  int g = 0;
  for (const SqlRow& s : seriali) {
    const QString prodotto = s.Text(QStringLiteral("IdProdotto"));
    const QString codice = s.Text(QStringLiteral("IdMatricola"));
    // XSQLLeggilStMat: the class's step and the length of its progressive part.
    const auto classe = FirstRow(
        Database(),
        QStringLiteral("SELECT C.Incremento, C.FlTipoClasse, ( SELECT MAX( D.Lunghezza ) FROM MATClassiD D WHERE "
                       "D.IdClasseMat = C.IdClasseMat AND D.Criterio IN ( 10, 11 ) ) AS Lunghezza FROM MATMatricole M "
                       "INNER JOIN MATClassi C ON C.IdClasseMat = M.IdClasseMat WHERE M.IdProdotto = :P AND "
                       "M.IdMatricola = :M"),
        {{QStringLiteral("P"), TextParam(prodotto)}, {QStringLiteral("M"), TextParam(codice)}});
    const int incremento = classe ? classe->Int(QStringLiteral("Incremento")) : 0;
    const int lunghezza =
        classe && classe->Int(QStringLiteral("FlTipoClasse")) == 0 ? classe->Int(QStringLiteral("Lunghezza")) : 0;
    // The pointer goes into `gruppi`, and a push_back may move the elements, so `gr` must not be
    // used after a group is added.
    Gruppo* gr = trova(prodotto, g);
    if (!gr) {
      gruppi.push_back({prodotto, g, codice, codice});
      continue;
    }
    // With step 1 and length 3, A001 and A002 form one range; A004 is 2 away from the last, so it
    // opens a new group. A repeated number changes nothing.
    if (lunghezza != 0 && incremento > 0) {
      const int nM = progressivo(codice, lunghezza), nF = progressivo(gr->primo, lunghezza),
                nL = progressivo(gr->ultimo, lunghezza);
      QString primo = gr->primo, ultimo = gr->ultimo;
      bool rotto = false;
      if (nM < nF) {
        primo = codice;
        rotto = rotto || nF - nM != incremento;
      }
      if (nL < nM) {
        ultimo = codice;
        rotto = rotto || nM - nL != incremento;
      }
      if (rotto) {
        ++g;
        gruppi.push_back({prodotto, g, codice, codice});
      } else {
        gr->primo = primo;
        gr->ultimo = ultimo;
      }
    } else {
      // Without a usable progressive part or step no gap can be seen, so the group just spans the
      // lowest to the highest code.
      if (codice.compare(gr->primo, Qt::CaseInsensitive) < 0) gr->primo = codice;
      if (codice.compare(gr->ultimo, Qt::CaseInsensitive) > 0) gr->ultimo = codice;
    }
  }
  // By product, then by group number as a number (group 10 after 9).
  std::stable_sort(gruppi.begin(), gruppi.end(), [](const Gruppo& a, const Gruppo& b) {
    const int c = a.prodotto.compare(b.prodotto);
    return c != 0 ? c < 0 : a.numero < b.numero;
  });
  // Every range after the first on a line of its own.
  QString testo;
  for (const Gruppo& gr : gruppi) {
    if (!testo.isEmpty()) testo += QStringLiteral("\r\n");
    // A group of one serial shows the same code on both sides.
    testo += DscDa + QLatin1Char(' ') + gr.primo + QLatin1Char(' ') + DscA + QLatin1Char(' ') + gr.ultimo;
  }
  return testo;
}
