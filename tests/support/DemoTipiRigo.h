#pragma once
// The row types of the DEMO company (demo/ditta/TipiRigo.sql), as the tests
// that start from it name them. A company numbers its row types itself, so
// these are the demo's data, not codes of the system: the rules never compare
// a row type with a number (their classes are classerigo::, in
// erp/base/CodiciDocumento.h).

namespace tipirigodemo {

inline constexpr int kProdotto = 10;              // class 0, a product
inline constexpr int kDescrittivo = 11;           // class 2
inline constexpr int kNonProdotto = 12;           // class 0, a quantity without product
inline constexpr int kRecuperoSpese = 13;         // class 0, an expense-recovery item
inline constexpr int kOmaggio = 14;               // class 1
inline constexpr int kFuoriTotali = 15;           // class 3
inline constexpr int kOmaggioImponibile = 16;     // class 4
inline constexpr int kOmaggioConRivalsa = 17;     // class 5
inline constexpr int kRecuperoSpeseOmaggio = 18;  // class 1, an expense-recovery item as a gift
inline constexpr int kResoMerce = 19;             // returned goods (back into stock)
inline constexpr int kResoScarto = 20;            // returned waste
inline constexpr int kRitenuta = 70;              // the withholding row

}  // namespace tipirigodemo
