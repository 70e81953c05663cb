-- Yearly lot counter.
INSERT INTO ProtLotti (Esercizio, Progressivo) VALUES (2026, 2);
