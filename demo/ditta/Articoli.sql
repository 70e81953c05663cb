-- Articles.
INSERT INTO Articoli (IdArticolo, Descrizione, UnitaMisura, TipoArticolo, Prezzo, Peso, CodiceBarre, DataUltimaModifica) VALUES ('VIT-M6X20', 'Vite TE M6x20 zincata', 'NR', 0, 0.0850, 0.006, '8001234567895', '2026-01-10 00:00:00.000');
INSERT INTO Articoli (IdArticolo, Descrizione, UnitaMisura, TipoArticolo, Prezzo, Peso, CodiceBarre, DataUltimaModifica) VALUES ('DAD-M6', 'Dado esagonale M6 zincato', 'NR', 0, 0.0320, 0.002, '8001234567901', '2026-01-10 00:00:00.000');
INSERT INTO Articoli (IdArticolo, Descrizione, UnitaMisura, TipoArticolo, Prezzo, Peso, CodiceBarre, DataUltimaModifica) VALUES ('TRP-18V', 'Trapano avvitatore 18 V con due batterie', 'NR', 0, 149.9000, 1.650, '8001234567918', '2026-02-03 00:00:00.000');
INSERT INTO Articoli (IdArticolo, Descrizione, UnitaMisura, TipoArticolo, Prezzo, Peso, CodiceBarre, DataUltimaModifica) VALUES ('CAV-3G15', 'Cavo elettrico 3G1,5 mmq', 'MT', 0, 0.9800, 0.110, '', '2026-02-03 00:00:00.000');
INSERT INTO Articoli (IdArticolo, Descrizione, UnitaMisura, TipoArticolo, Prezzo, Peso, CodiceBarre, DataUltimaModifica) VALUES ('TRASP', 'Spese di trasporto', 'NR', 2, 12.0000, 0, '', '2026-01-10 00:00:00.000');
