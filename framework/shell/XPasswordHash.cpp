/*
 * Hashes passwords with libsodium and checks typed ones against a hash or an older stored form.
 * The hash text carries its own salt and cost, so verifying needs nothing else. There are two
 * families that must not be mixed: HashPassword with VerifyPassword ignores case, while the
 * AsTyped pair respects it.
 */
#include "framework/shell/XPasswordHash.h"

#include "framework/data/XErrors.h"
#include "framework/shell/XPassword.h"

#include <QByteArray>
#include <sodium.h>

namespace {

// The cost applies to new hashes and to the rehash test; changing it leaves existing hashes
// verifiable.
struct Cost {
  unsigned long long ops = crypto_pwhash_OPSLIMIT_INTERACTIVE;
  size_t mem = crypto_pwhash_MEMLIMIT_INTERACTIVE;
};

Cost& CurrentCost() {
  static Cost cost;
  return cost;
}

// sodium_init answers 1 when already initialised, so only a negative result is failure. The static
// runs it once, and a failure is remembered: later calls throw too.
void EnsureSodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw XException(QStringLiteral("Impossibile inizializzare la libreria di crittografia."));
}

// The UTF-8 bytes of the text (upper-cased unless asked to keep the case),
// wiped when the object goes.
class ClearBytes {
 public:
  explicit ClearBytes(const QString& text, bool keepCase = false)
      : bytes_(keepCase ? text.toUtf8() : text.toUpper().toUtf8()) {}
  ~ClearBytes() {
    if (!bytes_.isEmpty()) sodium_memzero(bytes_.data(), size_t(bytes_.size()));
  }
  // A copy would share the buffer, and wiping would then detach and clear only a duplicate,
  // leaving the password in memory.
  ClearBytes(const ClearBytes&) = delete;
  ClearBytes& operator=(const ClearBytes&) = delete;
  const char* data() const { return bytes_.constData(); }
  size_t size() const { return size_t(bytes_.size()); }

 private:
  QByteArray bytes_;
};

// Equal texts in constant time: their keyed digests are compared.
bool SameText(const ClearBytes& a, const ClearBytes& b) {
  // A fresh random key for each comparison; the digests have equal length whatever the texts, as
  // sodium_memcmp needs.
  unsigned char key[crypto_generichash_KEYBYTES];
  randombytes_buf(key, sizeof key);
  unsigned char da[crypto_generichash_BYTES], db[crypto_generichash_BYTES];
  crypto_generichash(da, sizeof da, reinterpret_cast<const unsigned char*>(a.data()), a.size(), key, sizeof key);
  crypto_generichash(db, sizeof db, reinterpret_cast<const unsigned char*>(b.data()), b.size(), key, sizeof key);
  sodium_memzero(key, sizeof key);
  return sodium_memcmp(da, db, sizeof da) == 0;
}

// Needs EnsureSodium first. Each call draws a new salt, so the same password gives different texts
// and must be checked by verifying, not by comparing hashes.
QString HashBytes(const ClearBytes& clear) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, clear.data(), clear.size(), CurrentCost().ops, CurrentCost().mem) != 0) {
    throw XException(QStringLiteral("Memoria insufficiente per calcolare la password."));
  }
  return QString::fromLatin1(out);
}

}  // namespace

bool IsPasswordHash(const QString& stored) { return stored.startsWith(QLatin1String(kPasswordHashPrefix)); }

QString HashPassword(const QString& password) {
  EnsureSodium();
  return HashBytes(ClearBytes(password));
}

QString HashPasswordAsTyped(const QString& password) {
  // An empty password stays empty text instead of becoming a hash.
  if (password.isEmpty()) return {};
  EnsureSodium();
  return HashBytes(ClearBytes(password, true));
}

bool VerifyPasswordHashAsTyped(const QString& hash, const QString& typed) {
  // No fallback to plain or scrambled text here, unlike VerifyPassword.
  if (!IsPasswordHash(hash)) return false;
  EnsureSodium();
  const ClearBytes clear(typed, true);
  const QByteArray stored = hash.toLatin1();
  return crypto_pwhash_str_verify(stored.constData(), clear.data(), clear.size()) == 0;
}

bool VerifyPassword(const QString& typed, const QString& stored, bool legacyScrambled) {
  EnsureSodium();
  const ClearBytes clear(typed);
  if (IsPasswordHash(stored)) {
    const QByteArray hash = stored.toLatin1();
    return crypto_pwhash_str_verify(hash.constData(), clear.data(), clear.size()) == 0;
  }
  // ClearBytes upper-cases this side as well, so a stored "aBc" accepts "ABC".
  const ClearBytes legacy(legacyScrambled ? XDecriptaPassword(stored) : stored);
  return SameText(clear, legacy);
}

// True for older forms, for a hash made at another cost and for one libsodium cannot parse, since
// its -1 also differs from 0.
bool PasswordNeedsRehash(const QString& stored) {
  if (!IsPasswordHash(stored)) return true;
  EnsureSodium();
  const QByteArray hash = stored.toLatin1();
  return crypto_pwhash_str_needs_rehash(hash.constData(), CurrentCost().ops, CurrentCost().mem) != 0;
}

void SetPasswordHashCost(unsigned long long opsLimit, size_t memLimit) { CurrentCost() = Cost{opsLimit, memLimit}; }
void ResetPasswordHashCost() { CurrentCost() = Cost(); }
