// The row paths of the document import that show only on some data: the
// zero-price message and a device customer without its Guid.

#include "DocumentImportFixture.h"

using namespace importtest;

class DocumentRowPathsTest : public DocumentImportFixture {
 protected:
  bool Import() {
    TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
    return m.EseguiImportazioneDocumenti("001", "A1");
  }
  int MessagesWith(const QString& text) {
    int n = 0;
    for (const QString& m : messages.Texts()) n += int(m.count(text));
    return n;
  }
};

// A row priced 0 is imported with a message naming the product; a priced
// row says nothing.
TEST_P(DocumentRowPathsTest, AZeroPricedRowIsNamed) {
  StageDocument(91, 2, 0, 91, "C0001");
  StageLine(91, 911, "DAD-M6", 3, 0);
  StageLine(91, 912, "TRP-18V", 1, 0.000001);
  ASSERT_TRUE(Import()) << Messages().toStdString();
  EXPECT_EQ(MessagesWith(": Il rigo del prodotto <DAD-M6> ha prezzo zero"), 1) << Messages().toStdString();
  EXPECT_EQ(MessagesWith("TRP-18V> ha prezzo zero"), 0) << Messages().toStdString();
  EXPECT_TRUE(Messages().contains("Ordine ")) << Messages().toStdString();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM OrdiniCliRighe WHERE IdProdotto = 'DAD-M6' AND KOrdiniCliT = ( SELECT MAX( "
                  "KOrdiniCliT ) FROM OrdiniCliTeste )"),
            1);
}

// A head of a customer made on the device: without its Guid, or with one
// the customer import never linked, the document stays staged and says why.
TEST_P(DocumentRowPathsTest, ADeviceCustomerWithoutItsGuidKeepsTheDocumentStaged) {
  const struct {
    const char* guid;
    const char* said;
  } cases[] = {{"", "> manca di Guid"}, {"   ", "> manca di Guid"}, {"{SCONOSCIUTO}", "> non trovato"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.guid);
    Exec("DELETE FROM FVTMPDocumentiR");
    Exec("DELETE FROM FVTMPDocumentiT");
    messages.presenter->Clear();
    StageDocument(95, 2, 0, 95, "N0007", {{"IdClienteTp", "CN"}, {"IdUGCN", c.guid}});
    StageLine(95, 951, "DAD-M6", 1, 5);
    const long long heads = Count("SELECT COUNT(*) FROM OrdiniCliTeste");
    EXPECT_FALSE(Import());
    EXPECT_TRUE(Messages().contains(QString(" - Cliente: <N0007") + c.said)) << Messages().toStdString();
    EXPECT_EQ(Staged(), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM OrdiniCliTeste"), heads);
  }
}

TAVO_INSTANTIATE_BACKENDS(DocumentRowPathsTest);
