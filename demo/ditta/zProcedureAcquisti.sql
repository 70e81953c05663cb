-- The DEMO project, purchasing and fee-note case of the procedure modules:
-- project P1 gets its key and a group; a supplier order of 2025 for the
-- project; a purchase request of two rows for the project, a supplier offer
-- of F0001 whose row answers the first request row.
UPDATE Progetti SET KProgetto = 1, Anno = 2026, DataCreazione = '2026-01-01 00:00:00.000', IdGruppoProgetto = 'IMP' WHERE IdProgetto = 'P1';
INSERT INTO GruppiProgetti (IdGruppoProgetto, DsGruppoProgetto) VALUES ('IMP', 'Impianti');
INSERT INTO ProtProgetti (Anno, ProgProgetto) VALUES (2026, 1);
INSERT INTO RDATipiCronologia (FlTipoMovCrono, DsTipoMovCrono, NoteTipoMovCrono) VALUES (5, 'Ricevimento merce', '');
INSERT INTO RDATipiCronologia (FlTipoMovCrono, DsTipoMovCrono, NoteTipoMovCrono) VALUES (25, 'Storno ricevimento merce', '');
INSERT INTO RDAUtentiAcq (IdUtente, DsUtente) VALUES (1, 'Ufficio acquisti');
INSERT INTO RDATeste (KRDAT, Anno, Serie, Numero, IdCausale, DataDocumento, IdUtente, IdProgetto, FlStato) VALUES (601, 2026, 1, 1, '', '2026-02-02 00:00:00.000', 1, 'P1', 0);
INSERT INTO RDARighe (KRDAR, KRDAT, IdProdotto, IdUm, Quantita, TipoRigo, NumOrdine, IdVariante, Descrizione, IdProgetto, RifCommProd, DataConsegna, QuantitaOrd, QuantitaSpe, QuantitaSal, QuantitaAnn, QuantitaRic, FlStato, FlIter, IdUtenteAcq) VALUES (611, 601, 'VIT-M6X20', 'NR', 10, 10, 1024, '', 'Vite TE M6x20 zincata', 'P1', '', '2026-02-20 00:00:00.000', 10, 0, 0, 0, 0, 0, 0, 1);
INSERT INTO RDARighe (KRDAR, KRDAT, IdProdotto, IdUm, Quantita, TipoRigo, NumOrdine, IdVariante, Descrizione, IdProgetto, RifCommProd, DataConsegna, QuantitaOrd, QuantitaSpe, QuantitaSal, QuantitaAnn, QuantitaRic, FlStato, FlIter, IdUtenteAcq) VALUES (612, 601, 'CAV-3G15', 'MT', 20, 10, 2048, '', 'Cavo elettrico 3G1,5 mmq', 'P1', '', '2026-02-20 00:00:00.000', 20, 0, 0, 0, 0, 0, 0, 1);
INSERT INTO OfferteForTeste (KOfferteForT, IdFornitoreTp, IdFornitore, Anno, Serie, Numero, IdCausale, DataDocumento, IdDivisa, Cambio, FlStato, IdProgetto) VALUES (701, 'FO', 'F0001', 2026, 1, 1, '', '2026-02-05 00:00:00.000', 'EUR', 1, 0, 'P1');
INSERT INTO OfferteForRighe (KOfferteForR, KOfferteForT, NumOrdine, TipoRigo, IdProdotto, Descrizione, IdUm, Quantita, QuantitaOrd, QuantitaSpe, QuantitaSal, Prezzo, ImportoNN, ControvaloreNN, FlStato, FlDefinito, KRDARifR) VALUES (711, 701, 1024, 10, 'VIT-M6X20', 'Vite TE M6x20 zincata', 'NR', 10, 10, 0, 0, 0.5, 5, 5, 0, 1, 611);
INSERT INTO OrdiniForTeste (KOrdiniForT, IdFornitoreTp, IdFornitore, Anno, Serie, Numero, IdCausale, DataDocumento, IdDivisa, Cambio, FlStato, FlSospeso) VALUES (721, 'FO', 'F0002', 2025, 1, 7, 'OFO', '2025-11-14 00:00:00.000', 'EUR', 1, 0, 0);
INSERT INTO OrdiniForRighe (KOrdiniForR, KOrdiniForT, NumOrdine, TipoRigo, IdProdotto, Descrizione, IdUm, Quantita, QuantitaOrd, QuantitaSpe, QuantitaSal, QuantitaAnn, Prezzo, ImportoLordo, ImportoNN, ControvaloreL, ControvaloreNN, FlStato, IdProgetto, IdMagazzino) VALUES (731, 721, 1024, 10, 'CAV-3G15', 'Cavo elettrico 3G1,5 mmq', 'MT', 100, 100, 0, 0, 0, 0.8, 80, 80, 80, 80, 0, 'P1', 1);
