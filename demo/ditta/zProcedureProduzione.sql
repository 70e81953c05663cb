-- The DEMO production case of the procedure modules: unit UP1 binds launched
-- activities; the assembly bench R-BANCO has no WIP warehouse of its own, its
-- department MON unloads into warehouse 6. Production order 801 (ten drills,
-- project P1) has work order 811 (internal assembly, launched, with two
-- events) and 812 (external painting, planned); components with details,
-- scheduled activities.
INSERT INTO Magazzini (IdMagazzino, RagioneSociale) VALUES (6, 'Magazzino WIP montaggio');
INSERT INTO PRDUnitaProd (IdUnitaProd, DsUnitaProd, IdMagazzinoPF, IdMagazzinoSL, IdMagazzinoMP, IdMagazzinoSCA, IdMagazzinoSCAREC, FlVincolaLanciati) VALUES ('UP1', 'Unità produttiva montaggio', 1, 1, 1, 9, 9, 1);
INSERT INTO PRDReparti (IdReparto, DsReparto, IdUnitaProd, IdMagazzinoWip) VALUES ('MON', 'Montaggio', 'UP1', 6);
INSERT INTO PRDRisorseGruppi (IdGruppoRisorsa, DsGruppoRisorsa) VALUES ('BANCHI', 'Banchi di lavoro');
INSERT INTO PRDRisorse (IdRisorsa, DsRisorsa, IdReparto, IdUnitaProd, IdGruppoRisorsa, IdMagazzinoWip, CostoOrario, FlUtilizzo) VALUES ('R-BANCO', 'Banco di montaggio', 'MON', 'UP1', 'BANCHI', 0, 32.5, 0);
INSERT INTO PRDOperatori (IdOperatore, DsOperatore, IdReparto, IdUtente, CostoOrario, FlUtilizzo) VALUES (1, 'Mario Bianchi', 'MON', 1, 24, 0);
INSERT INTO PRDUnitaProdOperatori (IdUnitaProd, IdOperatore) VALUES ('UP1', 1);
INSERT INTO PRDUnitaProdUtenti (IdUnitaProd, IdUtente) VALUES ('UP1', 1);
INSERT INTO PRDTipiAttivita (IdTipoAttivita, DsTipoAttivita) VALUES ('LAV', 'Lavorazione');
INSERT INTO PRDFasceOrarie (IdFasciaOraria, DsFasciaOraria, OraInizio, OraFine, PercMagS, PercMagDF) VALUES ('ORD', 'Orario ordinario', 8, 17, 0, 0);
INSERT INTO PRDEventiDef (IdEvento, DsEvento, FlTipoEvento, FlRaggEvento) VALUES ('INI', 'Inizio lavorazione', 0, 0);
INSERT INTO PRDEventiDef (IdEvento, DsEvento, FlTipoEvento, FlRaggEvento) VALUES ('FIN', 'Fine lavorazione', 0, 0);
INSERT INTO PRDCicli (IdCiclo, DsCiclo, IdProdotto, IdVariante, IdCategoria, FlUtilizzo) VALUES ('TRP-18V', 'Montaggio e verniciatura trapano', 'TRP-18V', '', '', 0);
INSERT INTO PRDODP (KODP, IdProdotto, IdUm, Quantita, FlStato, IdVariante, IdUnitaProd, IdProgetto, QuantitaSal, QuantitaRie, DataInizio, DataFine, DataInizioSk, DataFineSk, FlOrdineAperto) VALUES (801, 'TRP-18V', 'NR', 10, 2, '', 'UP1', 'P1', 0, 0, '2026-03-02 00:00:00.000', '2026-03-06 00:00:00.000', '2026-03-02 08:00:00.000', '2026-03-06 17:00:00.000', 0);
INSERT INTO PRDODLFasi (KODLFase, KODL, IdProdotto, IdUm, Quantita, KODP, NumSequenza, FlStato, IdRisorsa, FlFaseEsterna, DataLancio, KODLRagg, QuantitaRie, QuantitaSal, TempoSetup, TempoLavorazione, DataInizio, DataInizioSk, DataFineSk, DataImpegnoCompSK) VALUES (811, 811, 'TRP-18V', 'NR', 10, 801, 10, 2, 'R-BANCO', 0, '2026-03-02 00:00:00.000', 0, 0, 0, 0.5, 6, '2026-03-02 00:00:00.000', '2026-03-02 08:00:00.000', '2026-03-04 17:00:00.000', '2026-03-02 07:00:00.000');
INSERT INTO PRDODLFasi (KODLFase, KODL, IdProdotto, IdUm, Quantita, KODP, NumSequenza, FlStato, IdRisorsa, FlFaseEsterna, KODLRagg, QuantitaRie, QuantitaSal, TempoSetup, TempoLavorazione, DataInizio, DataInizioSk, DataFineSk) VALUES (812, 812, 'TRP-18V', 'NR', 10, 801, 20, 1, '', 1, 0, 0, 0, 0, 2, '2026-03-05 00:00:00.000', '2026-03-05 08:00:00.000', '2026-03-06 17:00:00.000');
INSERT INTO PRDODLComponenti (KODLC, KODL, IdComponente, IdUm, Quantita, IdMagazzinoImpegno, IdMagazzinoScarico, FlSfrido, FlMaterialeDaTerzista, FlArticoloSoloCosto, QuantitaUti, QuantitaSal) VALUES (821, 811, 'VIT-M6X20', 'NR', 40, 1, 1, 0, 0, 0, 0, 0);
INSERT INTO PRDODLComponenti (KODLC, KODL, IdComponente, IdUm, Quantita, IdMagazzinoImpegno, IdMagazzinoScarico, FlSfrido, FlMaterialeDaTerzista, FlArticoloSoloCosto, QuantitaUti, QuantitaSal) VALUES (822, 811, 'CAV-3G15', 'MT', 15, 1, 1, 0, 0, 0, 0, 0);
INSERT INTO PRDODLComponenti (KODLC, KODL, IdComponente, IdUm, Quantita, IdMagazzinoImpegno, IdMagazzinoScarico, FlSfrido, FlMaterialeDaTerzista, FlArticoloSoloCosto, QuantitaUti, QuantitaSal) VALUES (823, 812, 'DAD-M6', 'NR', 40, 1, 1, 0, 0, 0, 0, 0);
INSERT INTO PRDODLComponentiD (KODLCD, KODLC, KODL, IdVariante, IdLotto, Quantita, QuantitaUti, QuantitaSal) VALUES (831, 821, 811, '', '', 40, 0, 0);
INSERT INTO PRDODLComponentiD (KODLCD, KODLC, KODL, IdVariante, IdLotto, Quantita, QuantitaUti, QuantitaSal) VALUES (832, 822, 811, '', '', 15, 0, 0);
INSERT INTO PRDODLFasiSK (KODLSK, KODL, KODP, NumSequenza, IdFase, IdRisorsa, QuantitaODL, Quantita, QuantitaRie, FlStato, TempoSetup, TempoLavorazione, LivPriorita, FlSchedulato, FlModManuale, FlVincolata, DataInizioSk, DataFineSk) VALUES (841, 811, 801, 10, 'MONT', 'R-BANCO', 10, 10, 0, 2, 0.5, 6, 0, 1, 0, 0, '2026-03-02 08:00:00.000', '2026-03-04 17:00:00.000');
INSERT INTO PRDODLFasiSK (KODLSK, KODL, KODP, NumSequenza, IdFase, IdRisorsa, QuantitaODL, Quantita, QuantitaRie, FlStato, TempoSetup, TempoLavorazione, LivPriorita, FlSchedulato, FlModManuale, FlVincolata, DataInizioSk, DataFineSk) VALUES (842, 812, 801, 20, 'VERN', '', 10, 10, 0, 1, 0, 2, 0, 1, 0, 0, '2026-03-05 08:00:00.000', '2026-03-06 17:00:00.000');
INSERT INTO PRDEventiJob (KEventoJob, IdEvento, KODL, KODLSK, KODLRagg, IdRisorsa, IdOperatore, IdFasciaOraria, IdTipoAttivita, DataMovimento, DataInizio, OraInizio, DataFine, OraFine, TempoEvento, Quantita, QuantitaSca, QuantitaScaRec, FlChiuso, FlElaborato, FlElaboratoOpe, FlNonAssistita, FlAddebitoODL, KMovimentiBM) VALUES (851, 'INI', 811, 841, 0, 'R-BANCO', 1, 'ORD', 'LAV', '2026-03-02 00:00:00.000', '2026-03-02 00:00:00.000', 8, '2026-03-02 00:00:00.000', 12, 4, 4, 0, 0, 1, 0, 0, 0, 1, 0);
INSERT INTO PRDEventiJob (KEventoJob, IdEvento, KODL, KODLSK, KODLRagg, IdRisorsa, IdOperatore, IdFasciaOraria, IdTipoAttivita, DataMovimento, DataInizio, OraInizio, TempoEvento, Quantita, QuantitaSca, QuantitaScaRec, FlChiuso, FlElaborato, FlElaboratoOpe, FlNonAssistita, FlAddebitoODL, KMovimentiBM) VALUES (852, 'INI', 811, 841, 0, 'R-BANCO', 1, 'ORD', 'LAV', '2026-03-03 00:00:00.000', '2026-03-03 00:00:00.000', 8, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0);
