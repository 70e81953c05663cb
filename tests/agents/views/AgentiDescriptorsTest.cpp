// The descriptors of the agents' company tables against the tables the
// agents' scripts make: the same columns, of the same kind.
#include "AgentiViewsFixture.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"

using namespace agentiviews;

class AgentiDescriptorsTest : public AgentiViewsFixture {};

TEST_P(AgentiDescriptorsTest, DescriptorsMatchTheScriptsTables) {
  for (const char* nome :
       {"FVDispositivi", "FVTavoAgentiDispositivi", "FVTavoTipoStampanti", "FVTavoTracciatiStampa", "FVTipiImmagine",
        "FVAgenti", "FVClienti", "FVGruppiClienti", "FVAgentiCausali", "FVTavoGruppoAgenti"}) {
    SCOPED_TRACE(nome);
    const auto def = GetTabellaDef(*company, nome, ".deft");
    ASSERT_TRUE(def);
    TXQuery q;
    q.SetDatabase(company.get());
    q.SetSQL({QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(nome)});
    q.Open();
    QStringList colonne;
    for (const TXField* f : q.Fields()) {
      // The row version is the server's own.
      if (f->FieldName().compare("BRVRowVersion", Qt::CaseInsensitive) == 0) continue;
      colonne << f->FieldName().toLower();
      const TXRigoTabDef* c = def->GetCampo(f->FieldName());
      ASSERT_TRUE(c) << f->FieldName().toStdString() << " is not in the descriptor";
      const bool testo = c->TipoDati() == 0 || c->TipoDati() == 7;
      EXPECT_EQ(testo, XIsStringType(f->DataType()) || XIsMemoType(f->DataType())) << f->FieldName().toStdString();
      if (c->TipoDati() == 1 || c->TipoDati() == 2) {
        EXPECT_TRUE(XIsIntegerType(f->DataType())) << f->FieldName().toStdString();
      }
    }
    QStringList campi;
    for (const auto& c : def->Items()) campi << c->NomeCampo().toLower();
    colonne.sort();
    campi.sort();
    EXPECT_EQ(campi, colonne);
    // One key, the table's.
    ASSERT_FALSE(def->Chiavi().isEmpty());
    EXPECT_TRUE(def->Chiavi().first().startsWith("U;"));
  }
  // The password is a password field: never shown.
  const auto dispositivi = GetTabellaDef(*company, "FVDispositivi", ".deft");
  EXPECT_TRUE(dispositivi->GetCampo("vPassword")->Password());
  EXPECT_FALSE(dispositivi->GetCampo("vPassword")->Visibile());
}

TAVO_INSTANTIATE_BACKENDS(AgentiDescriptorsTest);
