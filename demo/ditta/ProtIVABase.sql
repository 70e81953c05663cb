-- General VAT protocols: no settlement made yet in the open years.
INSERT INTO ProtIVABase (Anno, DataUltLiquid, Plafond) VALUES (2024, NULL, 0);
INSERT INTO ProtIVABase (Anno, DataUltLiquid, Plafond) VALUES (2025, NULL, 0);
INSERT INTO ProtIVABase (Anno, DataUltLiquid, Plafond) VALUES (2026, NULL, 0);
INSERT INTO ProtIVABase (Anno, DataUltLiquid, Plafond) VALUES (2027, NULL, 0);
INSERT INTO ProtIVABase (Anno, DataUltLiquid, Plafond) VALUES (2028, NULL, 0);
