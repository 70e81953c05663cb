-- Row types: product, descriptive, non-product and expense-recovery rows, gifts (classes 1, 4, 5) and rows outside the totals (class 3).
INSERT INTO TipiRigo (TipoRigo, DsTipoRigo) VALUES (10, 'Prodotto');
INSERT INTO TipiRigo (TipoRigo, DsTipoRigo) VALUES (11, 'Descrittivo');
INSERT INTO TipiRigo (TipoRigo, DsTipoRigo) VALUES (12, 'Non prodotto');
INSERT INTO TipiRigo (TipoRigo, DsTipoRigo) VALUES (13, 'Recupero spese');
INSERT INTO TipiRigo (TipoRigo, DsTipoRigo) VALUES (14, 'Omaggio');
INSERT INTO TipiRigo (TipoRigo, DsTipoRigo) VALUES (15, 'Fuori totali');
INSERT INTO TipiRigo (TipoRigo, DsTipoRigo) VALUES (16, 'Omaggio imponibile');
INSERT INTO TipiRigo (TipoRigo, DsTipoRigo) VALUES (17, 'Omaggio imponibile con rivalsa');
INSERT INTO TipiRigo (TipoRigo, DsTipoRigo) VALUES (18, 'Recupero spese in omaggio');
-- Return rows of goods and of waste (SFVB 01): returned goods come back into stock.
INSERT INTO TipiRigo (TipoRigo, DsTipoRigo) VALUES (19, 'Reso merce');
INSERT INTO TipiRigo (TipoRigo, DsTipoRigo) VALUES (20, 'Reso scarto');
INSERT INTO TipiRigo (TipoRigo, DsTipoRigo) VALUES (70, 'Ritenuta');
