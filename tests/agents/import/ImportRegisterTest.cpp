// The register of imported items: exactly once, also across two connections.

#include "ImportFixture.h"
#include "agents/import/ImportRegister.h"
#include "support/CompanyDatabase.h"

#include <QElapsedTimer>
#include <QThread>
#include <future>
#include <thread>

using namespace importtest;

namespace {

ImportedItem Document(const QString& key = "5", const QString& reference = "Ordine 1/2026/50") {
  ImportedItem item;
  item.device = "001";
  item.kind = ImportedKind::Document;
  item.documentType = 2;
  item.key = key;
  item.year = 2026;
  item.series = 1;
  item.number = 50;
  item.documentDate = QDateTime(QDate(2026, 3, 2), QTime(0, 0));
  item.reference = reference;
  return item;
}

}  // namespace

class ImportRegisterTest : public ImportFixture {
 protected:
  // Registers `item` on a connection of its own in another thread, opened
  // before the caller's transaction; the registration starts when `go` is
  // set and `ready` is set just before. Answers "ok" (committed),
  // "duplicate" or the error text.
  struct Elsewhere {
    std::promise<void> connected, go, ready;
    std::future<QString> result;
    bool released = false;
    void Go() {
      if (!released) go.set_value();
      released = true;
    }
    // A failed assertion on the way still lets the thread end.
    ~Elsewhere() {
      Go();
      if (result.valid()) result.wait();
    }
  };
  void RegisterElsewhere(const ImportedItem& item, Elsewhere& e) {
    e.result = std::async(std::launch::async, [this, item, &e]() -> QString {
      std::unique_ptr<TXDatabase> other;
      try {
        other = tavotest::OpenCompanyDatabase(*db);
      } catch (const std::exception& ex) {
        e.connected.set_value();
        return QString::fromUtf8(ex.what());
      }
      ImportRegister reg(*other);
      e.connected.set_value();
      e.go.get_future().wait();
      bool readySet = false;
      try {
        other->StartTransaction();
        e.ready.set_value();
        readySet = true;
        reg.Register(item);
        other->Commit();
        return "ok";
      } catch (const EXAlreadyImported&) {
        other->Rollback();
        return "duplicate";
      } catch (const std::exception& ex) {
        if (!readySet) e.ready.set_value();
        if (other->InTransaction()) other->Rollback();
        return QString::fromUtf8(ex.what());
      }
    });
    e.connected.get_future().wait();
  }

  // PostgreSQL: waits until the other connection waits for our lock, so the
  // commit or rollback below really happens while it is blocked. SQLite
  // shows no waiting session; its busy handler waits for our commit.
  void WaitForBlockedSession() {
    if (backend() != tavotest::Backend::PostgreSQL) return;
    auto watcher = tavotest::OpenCompanyDatabase(*db);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
      if (watcher
              ->ScalarValue("SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                            "AND datname = current_database()")
              .toInt() > 0)
        return;
      QThread::msleep(5);
    }
    ADD_FAILURE() << "the second connection never waited for the first";
  }
};

TEST_P(ImportRegisterTest, AnItemIsRegisteredOnceAndFoundAgain) {
  ImportRegister reg(*company);
  EXPECT_FALSE(reg.Find("001", ImportedKind::Document, 2, "5").has_value());
  // Only inside the caller's transaction.
  EXPECT_THROW(reg.Register(Document()), XException);

  company->StartTransaction();
  reg.Register(Document());
  // The same key of another kind, type or device is another item.
  ImportedItem other = Document();
  other.documentType = 0;
  reg.Register(other);
  other = Document();
  other.device = "002";
  reg.Register(other);
  ImportedItem customer;
  customer.device = "001";
  customer.kind = ImportedKind::NewCustomer;
  customer.key = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
  customer.reference = "C0042";
  reg.Register(customer);
  // A duplicate is refused and the transaction stays usable (PostgreSQL too).
  EXPECT_THROW(reg.Register(Document("5", "altro")), EXAlreadyImported);
  reg.Register(Document("6"));
  company->Commit();

  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTavoImportati"), 5);
  const auto found = reg.Find("001", ImportedKind::Document, 2, "5");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->reference, "Ordine 1/2026/50");
  EXPECT_EQ(found->number, 50);
  EXPECT_EQ(found->series, 1);
  EXPECT_EQ(found->documentDate.date(), QDate(2026, 3, 2));
  EXPECT_TRUE(found->importedAt.isValid());
  EXPECT_TRUE(reg.Find("001", ImportedKind::NewCustomer, -1, customer.key).has_value());

  // A key the column cannot hold is refused, never cut.
  company->StartTransaction();
  EXPECT_THROW(reg.Register(Document(QString(41, 'k'))), XException);
  company->Rollback();
}

TEST_P(ImportRegisterTest, ASecondConnectionIsRefusedOnceTheFirstCommits) {
  ImportRegister reg(*company);
  Elsewhere other;
  RegisterElsewhere(Document("5", "dall'altra connessione"), other);
  company->StartTransaction();
  reg.Register(Document());
  other.Go();
  other.ready.get_future().wait();
  WaitForBlockedSession();
  company->Commit();
  EXPECT_EQ(other.result.get(), "duplicate");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTavoImportati"), 1);
  EXPECT_EQ(reg.Find("001", ImportedKind::Document, 2, "5")->reference, "Ordine 1/2026/50");
}

TEST_P(ImportRegisterTest, ASecondConnectionSucceedsWhenTheFirstRollsBack) {
  ImportRegister reg(*company);
  Elsewhere other;
  RegisterElsewhere(Document("5", "dall'altra connessione"), other);
  company->StartTransaction();
  reg.Register(Document());
  other.Go();
  other.ready.get_future().wait();
  WaitForBlockedSession();
  company->Rollback();
  EXPECT_EQ(other.result.get(), "ok");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTavoImportati"), 1);
  EXPECT_EQ(reg.Find("001", ImportedKind::Document, 2, "5")->reference, "dall'altra connessione");
}

TAVO_INSTANTIATE_BACKENDS(ImportRegisterTest);
