-- Numbering of delivery notes, orders and offers per year (series 1).
INSERT INTO ProtDocumenti (FlTipoDocumento, Anno, Serie, DsSerie, Progressivo, DataUltDocum) VALUES (0, 2025, 1, 'Serie 1', 0, NULL);
INSERT INTO ProtDocumenti (FlTipoDocumento, Anno, Serie, DsSerie, Progressivo, DataUltDocum) VALUES (0, 2026, 1, 'Serie 1', 0, NULL);
INSERT INTO ProtDocumenti (FlTipoDocumento, Anno, Serie, DsSerie, Progressivo, DataUltDocum) VALUES (0, 2027, 1, 'Serie 1', 0, NULL);
INSERT INTO ProtDocumenti (FlTipoDocumento, Anno, Serie, DsSerie, Progressivo, DataUltDocum) VALUES (0, 2028, 1, 'Serie 1', 0, NULL);
INSERT INTO ProtDocumenti (FlTipoDocumento, Anno, Serie, DsSerie, Progressivo, DataUltDocum) VALUES (2, 2025, 1, 'Serie 1', 0, NULL);
INSERT INTO ProtDocumenti (FlTipoDocumento, Anno, Serie, DsSerie, Progressivo, DataUltDocum) VALUES (2, 2026, 1, 'Serie 1', 0, NULL);
INSERT INTO ProtDocumenti (FlTipoDocumento, Anno, Serie, DsSerie, Progressivo, DataUltDocum) VALUES (2, 2027, 1, 'Serie 1', 0, NULL);
INSERT INTO ProtDocumenti (FlTipoDocumento, Anno, Serie, DsSerie, Progressivo, DataUltDocum) VALUES (2, 2028, 1, 'Serie 1', 0, NULL);
INSERT INTO ProtDocumenti (FlTipoDocumento, Anno, Serie, DsSerie, Progressivo, DataUltDocum) VALUES (4, 2025, 1, 'Serie 1', 0, NULL);
INSERT INTO ProtDocumenti (FlTipoDocumento, Anno, Serie, DsSerie, Progressivo, DataUltDocum) VALUES (4, 2026, 1, 'Serie 1', 0, NULL);
INSERT INTO ProtDocumenti (FlTipoDocumento, Anno, Serie, DsSerie, Progressivo, DataUltDocum) VALUES (4, 2027, 1, 'Serie 1', 0, NULL);
INSERT INTO ProtDocumenti (FlTipoDocumento, Anno, Serie, DsSerie, Progressivo, DataUltDocum) VALUES (4, 2028, 1, 'Serie 1', 0, NULL);
