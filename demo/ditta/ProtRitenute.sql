-- Withholding movement counters per year.
INSERT INTO ProtRitenute (Anno, ProgrRitenute) VALUES (2025, 0);
INSERT INTO ProtRitenute (Anno, ProgrRitenute) VALUES (2026, 0);
INSERT INTO ProtRitenute (Anno, ProgrRitenute) VALUES (2027, 0);
