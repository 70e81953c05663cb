-- The DEMO production case of the procedure modules: unit PR1 binds launched
-- activities; the assembly bench R-BANCO has no WIP warehouse of its own, its
-- department MON unloads into warehouse 6. Production order 801 (ten drills,
-- project P1) has work order 811 (internal assembly, launched, with two
-- events) and 812 (external painting, planned, processed by subcontractor
-- F0001 through work request 861 of its order row 881); components with
-- details, scheduled activities; the drill's technical card 801 with cycle
-- TRP-18V of two phases (MON internal, VER external).
INSERT INTO Magazzini (IdMagazzino, RagioneSociale) VALUES (6, 'Magazzino WIP montaggio');
INSERT INTO PRDUnitaProd (IdUnitaProd, DsUnitaProd, IdMagazzinoPF, IdMagazzinoSL, IdMagazzinoMP, IdMagazzinoSCA, IdMagazzinoSCAREC, FlVincolaLanciati) VALUES ('PR1', 'Unità produttiva montaggio', 1, 1, 1, 9, 9, 1);
INSERT INTO PRDReparti (IdReparto, DsReparto, IdUnitaProd, IdMagazzinoWip) VALUES ('MON', 'Montaggio', 'PR1', 6);
INSERT INTO PRDRisorseGruppi (IdGruppoRisorsa, DsGruppoRisorsa) VALUES ('BANCHI', 'Banchi di lavoro');
INSERT INTO PRDRisorse (IdRisorsa, DsRisorsa, IdReparto, IdUnitaProd, IdGruppoRisorsa, IdMagazzinoWip, CostoOrario, FlUtilizzo) VALUES ('R-BANCO', 'Banco di montaggio', 'MON', 'PR1', 'BANCHI', 0, 32.5, 0);
INSERT INTO PRDOperatori (IdOperatore, DsOperatore, IdReparto, IdUtente, CostoOrario, FlUtilizzo) VALUES (1, 'Mario Bianchi', 'MON', 1, 24, 0);
INSERT INTO PRDUnitaProdOperatori (IdUnitaProd, IdOperatore) VALUES ('PR1', 1);
INSERT INTO PRDUnitaProdUtenti (IdUnitaProd, IdUtente) VALUES ('PR1', 1);
INSERT INTO PRDTipiAttivita (IdTipoAttivita, DsTipoAttivita) VALUES ('LAV', 'Lavorazione');
INSERT INTO PRDFasceOrarie (IdFasciaOraria, DsFasciaOraria, OraInizio, OraFine, PercMagS, PercMagDF) VALUES ('ORD', 'Orario ordinario', 8, 17, 0, 0);
INSERT INTO PRDEventiDef (IdEvento, DsEvento, FlTipoEvento, FlRaggEvento) VALUES ('INI', 'Inizio lavorazione', 0, 0);
INSERT INTO PRDEventiDef (IdEvento, DsEvento, FlTipoEvento, FlRaggEvento) VALUES ('FIN', 'Fine lavorazione', 0, 0);
INSERT INTO PRDCicli (IdCiclo, DsCiclo, IdProdotto, IdVariante, IdCategoria, FlUtilizzo) VALUES ('TRP-18V', 'Montaggio e verniciatura trapano', 'TRP-18V', '', '', 0);
INSERT INTO PRDODP (KODP, IdProdotto, IdUm, Quantita, FlStato, IdVariante, IdUnitaProd, IdProgetto, QuantitaSal, QuantitaRie, DataInizio, DataFine, DataInizioSk, DataFineSk, FlOrdineAperto) VALUES (801, 'TRP-18V', 'NR', 10, 2, '', 'PR1', 'P1', 0, 0, '2026-03-02 00:00:00.000', '2026-03-06 00:00:00.000', '2026-03-02 08:00:00.000', '2026-03-06 17:00:00.000', 0);
INSERT INTO PRDODLFasi (KODLFase, KODL, IdProdotto, IdUm, Quantita, KODP, NumSequenza, IdFase, FlStato, IdRisorsa, FlFaseEsterna, DataLancio, KODLRagg, QuantitaRie, QuantitaSal, TempoSetup, TempoLavorazione, DataInizio, DataInizioSk, DataFineSk, DataImpegnoCompSK) VALUES (811, 811, 'TRP-18V', 'NR', 10, 801, 10, 'MON', 2, 'R-BANCO', 0, '2026-03-02 00:00:00.000', 0, 0, 0, 0.5, 6, '2026-03-02 00:00:00.000', '2026-03-02 08:00:00.000', '2026-03-04 17:00:00.000', '2026-03-02 07:00:00.000');
INSERT INTO PRDODLFasi (KODLFase, KODL, IdProdotto, IdUm, Quantita, KODP, NumSequenza, IdFase, FlStato, IdRisorsa, FlFaseEsterna, KODLRagg, QuantitaRie, QuantitaSal, TempoSetup, TempoLavorazione, DataInizio, DataInizioSk, DataFineSk) VALUES (812, 812, 'TRP-18V', 'NR', 10, 801, 20, 'VER', 1, '', 1, 0, 0, 0, 0, 2, '2026-03-05 00:00:00.000', '2026-03-05 08:00:00.000', '2026-03-06 17:00:00.000');
INSERT INTO PRDODLComponenti (KODLC, KODL, IdComponente, IdUm, Quantita, IdMagazzinoImpegno, IdMagazzinoScarico, FlSfrido, FlMaterialeDaTerzista, FlArticoloSoloCosto, QuantitaUti, QuantitaSal) VALUES (821, 811, 'VIT-M6X20', 'NR', 40, 1, 1, 0, 0, 0, 0, 0);
INSERT INTO PRDODLComponenti (KODLC, KODL, IdComponente, IdUm, Quantita, IdMagazzinoImpegno, IdMagazzinoScarico, FlSfrido, FlMaterialeDaTerzista, FlArticoloSoloCosto, QuantitaUti, QuantitaSal) VALUES (822, 811, 'CAV-3G15', 'MT', 15, 1, 1, 0, 0, 0, 0, 0);
INSERT INTO PRDODLComponenti (KODLC, KODL, IdComponente, IdUm, Quantita, IdMagazzinoImpegno, IdMagazzinoScarico, FlSfrido, FlMaterialeDaTerzista, FlArticoloSoloCosto, QuantitaUti, QuantitaSal) VALUES (823, 812, 'DAD-M6', 'NR', 40, 1, 1, 0, 0, 0, 0, 0);
INSERT INTO PRDODLComponentiD (KODLCD, KODLC, KODL, IdVariante, IdLotto, Quantita, QuantitaUti, QuantitaSal) VALUES (831, 821, 811, '', '', 40, 0, 0);
INSERT INTO PRDODLComponentiD (KODLCD, KODLC, KODL, IdVariante, IdLotto, Quantita, QuantitaUti, QuantitaSal) VALUES (832, 822, 811, '', '', 15, 0, 0);
INSERT INTO PRDODLFasiSK (KODLSK, KODL, KODP, NumSequenza, IdFase, IdRisorsa, QuantitaODL, Quantita, QuantitaRie, FlStato, TempoSetup, TempoLavorazione, LivPriorita, FlSchedulato, FlModManuale, FlVincolata, DataInizioSk, DataFineSk) VALUES (841, 811, 801, 10, 'MON', 'R-BANCO', 10, 10, 0, 2, 0.5, 6, 0, 1, 0, 0, '2026-03-02 08:00:00.000', '2026-03-04 17:00:00.000');
INSERT INTO PRDODLFasiSK (KODLSK, KODL, KODP, NumSequenza, IdFase, IdRisorsa, QuantitaODL, Quantita, QuantitaRie, FlStato, TempoSetup, TempoLavorazione, LivPriorita, FlSchedulato, FlModManuale, FlVincolata, DataInizioSk, DataFineSk) VALUES (842, 812, 801, 20, 'VER', '', 10, 10, 0, 1, 0, 2, 0, 1, 0, 0, '2026-03-05 08:00:00.000', '2026-03-06 17:00:00.000');
INSERT INTO PRDEventiJob (KEvento, IdEvento, KODL, KODLSK, KODLRagg, IdRisorsa, IdOperatore, IdFasciaOraria, IdTipoAttivita, DataMovimento, DataInizio, OraInizio, DataFine, OraFine, TempoEvento, Quantita, QuantitaSca, QuantitaScaRec, FlChiuso, FlElaborato, FlElaboratoOpe, FlNonAssistita, FlAddebitoODL, KMovimentiBM) VALUES (851, 'INI', 811, 841, 0, 'R-BANCO', 1, 'ORD', 'LAV', '2026-03-02 00:00:00.000', '2026-03-02 00:00:00.000', 8, '2026-03-02 00:00:00.000', 12, 4, 4, 0, 0, 1, 0, 0, 0, 1, 0);
INSERT INTO PRDEventiJob (KEvento, IdEvento, KODL, KODLSK, KODLRagg, IdRisorsa, IdOperatore, IdFasciaOraria, IdTipoAttivita, DataMovimento, DataInizio, OraInizio, TempoEvento, Quantita, QuantitaSca, QuantitaScaRec, FlChiuso, FlElaborato, FlElaboratoOpe, FlNonAssistita, FlAddebitoODL, KMovimentiBM) VALUES (852, 'INI', 811, 841, 0, 'R-BANCO', 1, 'ORD', 'LAV', '2026-03-03 00:00:00.000', '2026-03-03 00:00:00.000', 8, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0);
INSERT INTO CLVFasi (IdFase, DsFase, FlUtilizzo, FlFaseCapacita) VALUES ('MON', 'Montaggio trapani', 0, 0);
INSERT INTO CLVFasi (IdFase, DsFase, FlUtilizzo, FlFaseCapacita) VALUES ('VER', 'Verniciatura trapani', 0, 0);
INSERT INTO PRDCicliFasi (IdCiclo, IdFase, NumSequenza, IdUm, Quantita, Costo, CostoForfait, IdFornitorePref, IdFasePrec, IdFaseSucc, FlFaseEsterna, LavorazioneHH, LavorazioneMM, LavorazioneSS, LavorazioneMS, SetupHH, SetupMM, SetupSS, CostoAggiuntivo, IdRisorsaPref, CapacitaQta, CostoRisorsa, CostoOperatori) VALUES ('TRP-18V', 'MON', 10, 'NR', 1, 0, 0, '', '', 'VER', 0, 0, 36, 0, 0, 0, 30, 0, 0, 'R-BANCO', 0, 32.5, 24);
INSERT INTO PRDCicliFasi (IdCiclo, IdFase, NumSequenza, IdUm, Quantita, Costo, CostoForfait, IdFornitorePref, IdFasePrec, IdFaseSucc, FlFaseEsterna, LavorazioneHH, LavorazioneMM, LavorazioneSS, LavorazioneMS, SetupHH, SetupMM, SetupSS, CostoAggiuntivo, IdRisorsaPref, CapacitaQta, CostoRisorsa, CostoOperatori) VALUES ('TRP-18V', 'VER', 20, 'NR', 1, 4.5, 0, 'F0001', 'MON', '', 1, 0, 0, 0, 0, 0, 0, 0, 0, '', 0, 0, 0);
INSERT INTO PRDSchedaTecnicaT (KSchedaTecT, IdScheda, IndiceRev, DsScheda, IdCiclo) VALUES (801, 'TRP-18V', 0, 'Trapano avvitatore 18 V', 'TRP-18V');
INSERT INTO PRDArticoliSchedeT (KArtSktT, IdProdotto, IdVariante, IdAlternativa, DataInizio, DataFine, FlAltPref, KSchedaTecT, IdCostoProd) VALUES (801, 'TRP-18V', '', 0, '2026-01-01 00:00:00.000', '2099-12-31 00:00:00.000', 1, 801, '');
INSERT INTO CLVOrdiniTeste (KOrdTT, IdFornitoreTp, IdFornitore, Anno, Serie, Numero, IdCausale, DataDocumento, IdDivisa, Cambio) VALUES (871, 'FO', 'F0001', 2025, 1, 3, 'OT', '2025-12-01 00:00:00.000', 'EUR', 1);
INSERT INTO CLVOrdiniRighe (KOrdTT, KOrdTR, NumOrdine, TipoRigo, IdProdotto, Descrizione, IdUm, Quantita, QuantitaOrd, Prezzo, ImportoNN, FlStato, IdAlternativa, KRicLav) VALUES (871, 881, 1024, 10, 'TRP-18V', 'Verniciatura trapani', 'NR', 10, 10, 4.5, 45, 0, 0, 861);
INSERT INTO CLVRichiesteLav (KRicLav, KOrdTR, FlTipoDoc, KTestaDoc, KRigoDoc, IdProdotto, IdVariante, IdFase, Quantita) VALUES (861, 881, 32, 801, 812, 'TRP-18V', '', 'VER', 10);
