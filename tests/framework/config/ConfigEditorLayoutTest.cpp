// The layout rules of the configuration editor's option controls, and the
// editor descriptors shipped for the agents module's sections.
#include "ConfigTestSupport.h"
#include "support/TestBackends.h"

#include "framework/config/ConfigEditorLayout.h"
#include "framework/data/XDizionario.h"

#include <QFile>
#include <QTextStream>
#include <gtest/gtest.h>

using configlayout::PlanSection;

namespace {

using configtest::kClasses1to5;

// Round numbers instead of real fonts, so expected pixels can be worked out by hand: an M is 10
// wide, a character of label text 6, and a control 23 high whatever its kind.
ConfigLayoutMetrics Metrics() {
  ConfigLayoutMetrics m;
  m.m = 10;
  m.scrollWidth = 1000;
  m.textWidth = [](const QString& t) { return 6 * int(t.size()); };
  m.controlHeight = [](ConfigControlKind) { return 23; };
  return m;
}

// The display label repeats the name, which the planner treats as having no label of its own.
// Class 1 is switched on in kClasses1to5, so a field made with the defaults is shown. The result
// is a copy for the caller to adjust.
ConfigFieldFacts Field(const QString& name, ConfigFieldFacts::Kind kind, int classe = 1) {
  ConfigFieldFacts f;
  f.name = name;
  f.displayLabel = name;
  f.kind = kind;
  f.classe = classe;
  f.displayWidth = 10;
  return f;
}

// The reference points into the plan, so the plan must be a named variable that outlives it. A
// missing field throws, which ends the test with an error instead of leaving a null to
// dereference.
const ConfigControlPlan& Find(const ConfigSectionPlan& plan, const QString& field) {
  for (const auto& c : plan.controls)
    if (c.field == field) return c;
  throw std::runtime_error("no control");
}

// One field for each rule, all planned together. Their order matters: the last checks read
// controls by position, and the numbered name goes to the later of two clashing fields.
TEST(ConfigEditorLayout, KindsSizesAndNames) {
  std::vector<ConfigFieldFacts> fields;
  auto sw = Field("FlSwitch", ConfigFieldFacts::Integer);
  sw.tipoInput = 3;
  sw.caption = "Interruttore";
  fields.push_back(sw);
  auto boolList = Field("FlBool", ConfigFieldFacts::Boolean);
  boolList.tipoInput = 2;  // the boolean type wins over the list
  fields.push_back(boolList);
  auto list = Field("FlTipo", ConfigFieldFacts::Integer);
  list.tipoInput = 2;
  fields.push_back(list);
  fields.push_back(Field("Note", ConfigFieldFacts::Memo));
  auto date = Field("DataInizio", ConfigFieldFacts::Date);
  // Far more than a date needs, so the 70 expected below cannot come from the display width.
  date.displayWidth = 40;
  fields.push_back(date);
  auto longText = Field("Testo", ConfigFieldFacts::Text);
  // 255 characters at 10 pixels would need 2550, well over the scroll width of 1000. This forces
  // the width limit to act, while maxLength must still report the full 255.
  longText.size = longText.displayWidth = 255;
  fields.push_back(longText);
  auto price = Field("Prezzo", ConfigFieldFacts::Float);
  price.tipoNumero = 7;
  fields.push_back(price);
  auto rate = Field("Cambio", ConfigFieldFacts::Float);
  rate.tipoNumero = 5;
  fields.push_back(rate);
  // "Nota A" and "Nota_A" are different fields but give the same control name once the space
  // becomes an underscore. The second one must receive a suffix, on its label too.
  auto blank = Field("Nota A", ConfigFieldFacts::Text);
  blank.caption = "Nota";
  fields.push_back(blank);
  auto underscore = Field("Nota_A", ConfigFieldFacts::Text);
  underscore.displayLabel = "Etichetta propria";
  underscore.caption = "Didascalia";
  fields.push_back(underscore);
  // Class 6 is switched off and class 0 matches no switch, so both fields drop out: twelve go in
  // and ten are counted.
  fields.push_back(Field("Nascosta", ConfigFieldFacts::Text, 6));
  fields.push_back(Field("SenzaClasse", ConfigFieldFacts::Text, 0));

  const ConfigSectionPlan plan = PlanSection(fields, kClasses1to5, Metrics());
  EXPECT_EQ(plan.counted, 10);
  // Asserted, not just expected, because the checks below index into the list.
  ASSERT_EQ(plan.controls.size(), 10u);

  const auto& s = Find(plan, "FlSwitch");
  EXPECT_EQ(s.kind, ConfigControlKind::CheckBox);
  EXPECT_EQ(s.checkText, "Interruttore");
  // The caption's 12 letters are counted in M widths: 120 plus 25 gives 145. The text measure
  // would give only 72 for the letters.
  EXPECT_EQ(s.width, 10 * 12 + 25);
  EXPECT_FALSE(s.hasLabel);
  EXPECT_EQ(Find(plan, "FlBool").kind, ConfigControlKind::CheckBox);
  EXPECT_EQ(Find(plan, "FlTipo").kind, ConfigControlKind::List);
  EXPECT_EQ(Find(plan, "FlTipo").name, "cbFlTipo");
  EXPECT_EQ(Find(plan, "FlTipo").width, 320);
  EXPECT_EQ(Find(plan, "Note").kind, ConfigControlKind::Memo);
  EXPECT_EQ(Find(plan, "Note").width, 300);
  EXPECT_EQ(Find(plan, "Note").rowHeight, 56);  // 53 + 4 rounded down to a multiple of 4
  EXPECT_EQ(Find(plan, "DataInizio").width, 70);
  const auto& t = Find(plan, "Testo");
  // The right edge stops 30 pixels short of the scroll width. With the control starting at 200,
  // 770 pixels remain for it.
  EXPECT_EQ(t.left + t.width, 1000 - 30);
  EXPECT_EQ(t.maxLength, 255);
  EXPECT_EQ(Find(plan, "Prezzo").formato, fnPrezzoES);
  EXPECT_EQ(Find(plan, "Cambio").formato, fnCambio);

  const auto& a = Find(plan, "Nota A");
  const auto& b = Find(plan, "Nota_A");
  EXPECT_EQ(a.name, "edNota_A");
  EXPECT_EQ(b.name, "edNota_A_01");
  EXPECT_EQ(a.labelName, "lblNota_A");
  EXPECT_EQ(b.labelName, "lblNota_A_01");
  EXPECT_EQ(a.labelText, "Nota:");               // the caption when the label is only the name
  EXPECT_EQ(b.labelText, "Etichetta propria:");  // an own display label wins over the caption
  // Labels end 4 pixels before the control's left edge at 200. Here the width is 36, so the label
  // starts at 160.
  EXPECT_EQ(a.labelLeft + a.labelWidth, 200 - 4);
  // The measured text has a leading space that labelText lacks: six characters at 6 pixels, not
  // five.
  EXPECT_EQ(a.labelWidth, 6 * int(QString(" Nota:").size()));
  EXPECT_EQ(a.labelTop, a.top + 4);

  // One column: each row starts where the previous one ended (23 + 4 -> 24).
  EXPECT_EQ(plan.controls.front().top, 8);
  EXPECT_EQ(plan.controls[1].top, 8 + 24);
}

// A caption wider than the left margin stays whole: its control moves right.
TEST(ConfigEditorLayout, ALongCaptionPushesItsControlRight) {
  // With its leading space and colon the second caption is 38 characters, or 228 pixels, more than
  // the 196 free before the usual left edge. The first fits easily.
  std::vector<ConfigFieldFacts> fields{Field("Breve", ConfigFieldFacts::Text),
                                       Field("Documento abituale dei clienti nuovi", ConfigFieldFacts::Text)};
  const ConfigSectionPlan plan = PlanSection(fields, kClasses1to5, Metrics());
  const auto& breve = Find(plan, "Breve");
  const auto& lunga = Find(plan, "Documento abituale dei clienti nuovi");
  // The shift belongs to the long caption's control alone; its neighbour keeps the common edge.
  EXPECT_EQ(breve.left, 200);
  EXPECT_GE(lunga.labelLeft, 0);
  EXPECT_EQ(lunga.labelWidth, 6 * int(QString(" Documento abituale dei clienti nuovi:").size()));
  EXPECT_LE(lunga.labelLeft + lunga.labelWidth, lunga.left);
}

// Class 6 has a switch that is off; class 11 lies past the ten switches and must be dropped, not
// looked up. Below, an invisible field is left out even though its class is on.
TEST(ConfigEditorLayout, OnlyHiddenClassesGiveNothing) {
  const ConfigSectionPlan plan = PlanSection(
      {Field("A", ConfigFieldFacts::Text, 6), Field("B", ConfigFieldFacts::Text, 11)}, kClasses1to5, Metrics());
  EXPECT_EQ(plan.counted, 0);
  EXPECT_TRUE(plan.controls.empty());
  auto hidden = Field("C", ConfigFieldFacts::Text, 1);
  hidden.visible = false;
  EXPECT_EQ(PlanSection({hidden}, kClasses1to5, Metrics()).counted, 0);
}

// A nonzero tipoRicerca gives a field a description box. The boxes line up in one column placed
// after the widest of these fields, so one wide code moves the boxes of the others too.
TEST(ConfigEditorLayout, DescriptionBoxesShareTheLargestLeftEdge) {
  auto code = Field("IdPagamento", ConfigFieldFacts::Text);
  code.tipoRicerca = 1;
  auto wide = Field("IdMagazzino", ConfigFieldFacts::Integer);
  wide.tipoRicerca = 2;
  wide.displayWidth = 20;
  const ConfigSectionPlan plan = PlanSection({code, wide, Field("X", ConfigFieldFacts::Text)}, kClasses1to5, Metrics());
  EXPECT_TRUE(plan.controls[0].hasDescription);
  EXPECT_FALSE(plan.controls[2].hasDescription);
  // Left edge 200, then the wide field's 210 (20 characters at 10, plus 10), then a gap of 25.
  // That makes 435.
  EXPECT_EQ(plan.descriptionLeft, 200 + 210 + 25);
  // 435 plus 500 ends at 935, inside the limit of 970, so the full width is granted.
  EXPECT_EQ(plan.descriptionWidth(10), 500);  // fifty M
  auto narrow = Metrics();
  narrow.scrollWidth = 800;
  // Only the narrow code is planned here, so the edge falls back to 200 + 110 + 25 = 335. The room
  // left is 435, less than the 500 wanted.
  EXPECT_EQ(PlanSection({code}, kClasses1to5, narrow).descriptionWidth(10), 800 - 335 - 30);  // limited against S
}

TEST(ConfigEditorLayout, NumberFormatsAndDescriptionStatements) {
  // 9 and -1 lie just outside the known numbers and must fall back to no format, as 0 does.
  const std::pair<int, TFormatoNumero> formats[] = {
      {0, fnNessuno},  {1, fnIntero},   {2, fnValoreIT},    {3, fnPrezzoIT}, {4, fnValoreES}, {5, fnCambio},
      {6, fnQuantita}, {7, fnPrezzoES}, {8, fnQuantitaSec}, {9, fnNessuno},  {-1, fnNessuno}};
  for (const auto& [n, f] : formats) EXPECT_EQ(configlayout::FormatoNumero(n), f) << n;

  // The first column of the select serves as the key in the WHERE clause. With a single column
  // there is nothing to describe the code with, so the statement comes back empty, as it does for
  // empty input.
  EXPECT_EQ(configlayout::DescriptionStatement("IdConto, Descrizione FROM Conti"),
            "SELECT IdConto, Descrizione FROM Conti WHERE IdConto = :Valore");
  EXPECT_EQ(configlayout::DescriptionStatement("IdConto FROM Conti"), "");
  EXPECT_EQ(configlayout::DescriptionStatement(""), "");
  // The key is matched without regard to case and the blanks around "=" are dropped. Without a
  // select line the result is empty, which DescriptionStatement in turn answers with an empty
  // statement.
  EXPECT_EQ(configlayout::SelectOfSearchFile({"Campi=A;B", "select = A, B FROM T"}), "A, B FROM T");
  EXPECT_EQ(configlayout::SelectOfSearchFile({"Campi=A;B"}), "");
}

// ---- the shipped editor descriptors

struct OptionRow {
  // RecordOptions fills these by position from columns 1 to 4 of the file, so their order must not
  // change.
  QString name, kind, def, emptyDefault;
};

// Groups the rows by their first column, the section key. It returns a value, so a file that does
// not open can only be reported with EXPECT; the map is then empty, but the test has already
// failed.
std::map<QString, std::vector<OptionRow>> RecordOptions() {
  QFile f(tavotest::SourceDir() + "/framework/config/options.tsv");
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  std::map<QString, std::vector<OptionRow>> out;
  const QStringList rows = QString::fromUtf8(f.readAll()).split('\n');
  // Row 0 is the heading. Rows with fewer than six columns, such as the empty one after the last
  // line break, are skipped.
  for (int i = 1; i < rows.size(); ++i) {
    const QStringList c = rows[i].split('\t');
    if (c.size() < 6) continue;
    out[c[0]].push_back({c[1], c[2], c[3], c[4]});
  }
  return out;
}

TEST(ConfigEditorDescriptors, HoldEveryOptionVisibleWithTheRecordDefault) {
  const auto records = RecordOptions();
  for (const QString key : {"SFVB01", "SFVR01", "SFVT01", "SFVB50", "SFVB51"}) {
    SCOPED_TRACE(key.toStdString());
    TXTabellaDef def;
    ASSERT_TRUE(def.Apri(tavotest::SourceDir() + "/dictionary/CFG_" + key + "_P.defm", QString()));
    EXPECT_FALSE(def.Items().front()->Etichetta().isEmpty());  // the section's title
    // Item 0 is the section itself, whose label was checked above; the options start at 1.
    for (int i = 1; i < def.Count(); ++i) {
      const TXRigoTabDef& f = *def.Items()[i];
      EXPECT_TRUE(f.Visibile()) << f.NomeCampo().toStdString();
      EXPECT_GE(f.LivelloProt(), 1);
      EXPECT_LE(f.LivelloProt(), 5);
      EXPECT_FALSE(f.Etichetta().isEmpty());
    }
    const auto it = records.find(key);
    // A section without rows in the options file has had its visibility checks and needs no
    // comparison of defaults.
    if (it == records.end()) continue;
    for (const OptionRow& o : it->second) {
      const TXRigoTabDef* f = def.GetCampo(o.name);
      ASSERT_NE(f, nullptr) << o.name.toStdString();
      // Text options are compared with the default for an empty value, other kinds with the plain
      // default. The options file writes decimals with a point and the descriptors with a comma,
      // so 2.5 is expected as 2,5.
      QString expected = o.kind == "text" ? o.emptyDefault : o.def;
      if (o.kind == "decimal") expected.replace('.', ',');
      EXPECT_EQ(f->DefaultVal(), expected) << o.name.toStdString();
      if (o.kind == "boolean") {
        // Input type 3 is what the planner turns into a check box.
        EXPECT_EQ(f->TipoInput(), 3) << o.name.toStdString();
      }
    }
  }
  // Single options whose settings matter by name. GetCampo gives null for an unknown option, hence
  // the assertion before the password option is used.
  TXTabellaDef vr, vb51;
  ASSERT_TRUE(vr.Apri(tavotest::SourceDir() + "/dictionary/CFG_SFVR01_P.defm", QString()));
  EXPECT_NE(vr.GetCampo("FlAbilitaBeVi"), nullptr);
  ASSERT_TRUE(vb51.Apri(tavotest::SourceDir() + "/dictionary/CFG_SFVB51_P.defm", QString()));
  ASSERT_NE(vb51.GetCampo("PasswordSMTP"), nullptr);
  EXPECT_TRUE(vb51.GetCampo("PasswordSMTP")->Password());
  EXPECT_EQ(vb51.GetCampo("PortaSMTP")->DefaultVal(), "25");
  EXPECT_EQ(vb51.GetCampo("FlStampaIncassi")->DefaultVal(), "1");
  EXPECT_EQ(vb51.GetCampo("FlTipoLav")->TipoInput(), 2);
  // Input type 2 makes a list, which would offer nothing without its values.
  EXPECT_FALSE(vb51.GetCampo("FlTipoLav")->ElencoValori().isEmpty());
}

}  // namespace
