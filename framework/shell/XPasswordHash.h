#pragma once
// The users' passwords of the login database are stored as salted Argon2id
// hashes (libsodium's crypto_pwhash_str), recognisable by their "$argon2id$"
// prefix. A stored value without the prefix is a legacy value (the password
// as typed, or scrambled when the policy says so): it is checked the legacy
// way, and the caller replaces it by its hash at that successful login.
//
// The login compares passwords without regard to case, so every password is
// upper-cased before it is hashed or compared. Comparisons take constant
// time; the clear bytes are wiped after use.

#include <QString>

inline constexpr char kPasswordHashPrefix[] = "$argon2id$";

bool IsPasswordHash(const QString& stored);

// The hash of the upper-cased password; raises when the hash cannot be made.
QString HashPassword(const QString& password);

// Whether the typed password is the stored one (case ignored). A legacy
// value is unscrambled first when `legacyScrambled`.
bool VerifyPassword(const QString& typed, const QString& stored, bool legacyScrambled);

// Passwords whose case counts (the devices' logins): hashed and checked as
// typed. An empty password gives an empty hash, which no password matches.
QString HashPasswordAsTyped(const QString& password);
bool VerifyPasswordHashAsTyped(const QString& hash, const QString& typed);

// Whether the stored value should be stored again as a hash (a legacy value,
// or a hash made with weaker settings than the current ones).
bool PasswordNeedsRehash(const QString& stored);

// The work of a new hash. The defaults are libsodium's interactive limits;
// tests lower them (a stored hash carries its own settings).
void SetPasswordHashCost(unsigned long long opsLimit, size_t memLimit);
void ResetPasswordHashCost();
