-- Retail sales: the total rounding rule (to 0.05, to the nearest) valid from 2026,
-- the voucher product and its options, two vouchers (one for any customer, one
-- for customer C0001 only, partly used), a loyalty card with its rules and its customer.
INSERT INTO VDCfgArrTotVendita (DataInizio, FlTipoArrot, ValoreArrot, FlStatoTrf, kPostIN, kTrasferimento) VALUES ('2026-01-01 00:00:00.000', 0, 0.05, 0, 0, 0);
INSERT INTO Articoli (IdProdotto, DsProdotto, IdUm1, IdUM2, FattConv12, TipoArticolo, Prezzo, Sconto1, Sconto2, Sconto3, Sconto4, Sconto5, Peso, CodiceBarre, FlStato, IdSettore, FlTipoGestionePrezzo, FlGesGruppi, FlGesVarianti, FlGesLotti, FlOrdLotti, IndiceRevisione, DataUltimaModifica, IdIva, IdCategoriaP, IdCategoria, IdFornitore) VALUES ('BUONO', 'Buono sconto', 'NR', '', 0, 0, 0, 0, 0, 0, 0, 0, 0, '', 0, '', 0, 0, 0, 0, 0, 0, '2026-01-10 00:00:00.000', '22', '', '', '');
INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni, FlStatoTrf, kPostIN, kTrasferimento) VALUES ('SVED', '01', 'TipoRigoBuono=12
IdProdottoBuono=BUONO
PrefCodVoucher=VC
FlGesTessere=1', 0, 0, 0);
INSERT INTO VDVoucher (KVoucher, BarcodeGiftCard, FlTipo, IdCliente, IdDivisa, DataValidita, VenditaMin, Valore, FlStatoTrf, kPostIN, kTrasferimento) VALUES (1, '', 0, '', 'EUR', '2026-12-31 00:00:00.000', 0, 20, 0, 0, 0);
INSERT INTO VDVoucher (KVoucher, BarcodeGiftCard, FlTipo, IdCliente, IdDivisa, DataValidita, VenditaMin, Valore, FlStatoTrf, kPostIN, kTrasferimento) VALUES (2, '2900000000026', 1, 'C0001', 'EUR', '2026-12-31 00:00:00.000', 50, 30, 0, 0, 0);
INSERT INTO VDVoucherUtil (KVoucherUtil, KVoucher, KVenditaDettT, Valore, FlStatoTrf, kPostIN, kTrasferimento) VALUES (1, 2, 0, 10, 0, 0, 0);
INSERT INTO Tessere (IdTessera, DsTessera, FlUtilizzo, DataInizio, DataFine, ValoreInc1, FlTipoInc1, ValoreInc2, FlTipoInc2, ValoreInc3, FlTipoInc3, ValoreInc4, FlTipoInc4, ValoreInc5, FlTipoInc5, ValoreInc6, FlTipoInc6, ValoreInc7, FlTipoInc7, FlStatoTrf, kPostIN, kTrasferimento) VALUES ('T0001', 'Tessera fedeltà punti', 0, '2026-01-01 00:00:00.000', '2026-12-31 00:00:00.000', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
INSERT INTO TessereArticoli (KTesseraArt, IdTessera, IdProdotto, DataInizio, DataFine, FlTipoBonus, ScaglioneBonus, ValoreBonus, FlBonusFisso, FlTipoCalcolo, FlUtilizzo, ImpMinVendita, FlStatoTrf, kPostIN, kTrasferimento) VALUES (1, 'T0001', 'VIT-M6X20', '2026-01-01 00:00:00.000', '2026-12-31 00:00:00.000', 0, 10, 2, 1, 0, 0, 0, 0, 0, 0);
INSERT INTO TessereArticoli (KTesseraArt, IdTessera, IdProdotto, DataInizio, DataFine, FlTipoBonus, ScaglioneBonus, ValoreBonus, FlBonusFisso, FlTipoCalcolo, FlUtilizzo, ImpMinVendita, FlStatoTrf, kPostIN, kTrasferimento) VALUES (2, 'T0001', '', '2026-01-01 00:00:00.000', '2026-12-31 00:00:00.000', 0, 10, 1, 1, 0, 0, 0, 0, 0, 0);
INSERT INTO TessereClienti (IdTessera, IdClienteTp, IdCliente, DataInizio, DataFine, FlUtilizzo, FlStatoTrf, kPostIN, kTrasferimento) VALUES ('T0001', 'CL', 'C0001', '2026-01-01 00:00:00.000', '2026-12-31 00:00:00.000', 0, 0, 0, 0);
-- Posting of retail sales: the takings, card, VAT-on-takings and rounding accounts, the
-- receipts register (series 5, last receipt number 7), the causal "CO" on it with the
-- takings account as fixed counterpart, its fixed accounts, and a causal with net prices.
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('SC', '46010001', 'Corrispettivi', '', 0, 0, 0, 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('SC', '18010003', 'Incassi con carte', '', 0, 0, 0, 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('SC', '25010001', 'IVA su corrispettivi', '', 0, 0, 0, 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('SC', '48020001', 'Arrotondamenti attivi', '', 0, 0, 0, 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('SC', '58020001', 'Arrotondamenti passivi', '', 0, 0, 0, 0);
INSERT INTO ProtIva (Anno, Serie, DsSerie, TipoRegistro, NumUltFatturaV, NUltFTRegistroV, DataUltFatturaV, NumUltFatturaC, DataUltFatturaS, NumUltFatturaCR, NumUltCorr, DataUltFatturaCR) VALUES (2026, 5, 'Corrispettivi', 3, 0, 0, NULL, 0, NULL, 0, 7, NULL);
UPDATE CausaliContab SET NumRegistro = 5, FlTipoDocumento = 0, IdContropartitaTp = 'SC', IdContropartita = '46010001' WHERE IdCausale = 'CO';
INSERT INTO CausaliContabCF (IdCausale, NomeCampo, ValoreCampo) VALUES ('CO', 'IdIvaCorrisp', '25010001');
INSERT INTO CausaliContabCF (IdCausale, NomeCampo, ValoreCampo) VALUES ('CO', 'IdCassa', '18010001');
INSERT INTO CausaliContabCF (IdCausale, NomeCampo, ValoreCampo) VALUES ('CO', 'IdContoBancomat', '18010003');
INSERT INTO CausaliContabCF (IdCausale, NomeCampo, ValoreCampo) VALUES ('CO', 'IdContoCartaCredito', '18010003');
INSERT INTO CausaliContabCF (IdCausale, NomeCampo, ValoreCampo) VALUES ('CO', 'IdArrotondaAtt', '48020001');
INSERT INTO CausaliContabCF (IdCausale, NomeCampo, ValoreCampo) VALUES ('CO', 'IdArrotondaPas', '58020001');
INSERT INTO CausaliVendita (IdCausale, DsCausale, FlUtilizzo, IdConto, IdContoCCR, IdVoceCR, IdCommessa, Serie, FlScorporo, IdCausaleCont, IdMagazzino, FlGenPartite) VALUES ('VN', 'Vendita al banco prezzi netti', 0, '', '', '', '', 1, 0, 'CO', 0, 0);
