-- Configuration sections the demo sets; every other option takes its default
-- when the company is first initialised. Discounts are stored as positive
-- percentages that reduce (10 is 10 % off), so the discount sign is -1.
INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni, FlStatoTrf, kPostIN, kTrasferimento) VALUES ('BBAS', '01', 'FlMonetaConto=1
FlNumScontiT=2
FlNumScontiR=3
FlTipoSconti=-1
FlLivelliConto=3
FlGesSaldiCliFor=2
EsercizioEuro=2002', 0, 0, 0);
INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni, FlStatoTrf, kPostIN, kTrasferimento) VALUES ('BBAS', '03', 'IdDivisaLire=ITL
IdDivisaEuro=EUR
IdNazioneDef=IT
IdCassa=18010001
IdCassaAssegni=18010002
IdAbbuoniAtt=48010001
IdAbbuoniPas=58010001
IdIvaVendite=22
IdIvaAcquisti=22
IdRicavoForfait=40010004
IdCostoForfait=30010003
IdContoOmaggi=30020001
IdIvaOmaggi=30020002
IdSpBolliVirtuali=30020003', 0, 0, 0);
INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni, FlStatoTrf, kPostIN, kTrasferimento) VALUES ('BMAG', '01', 'IdCausaleRimIniz=RI', 0, 0, 0);
-- Collections posted by the agents' import: the causal when the agent has none.
-- Imported documents: currency, transport, revenue kind and account of their
-- rows, the largest rebate written off; the ledger of customers created on devices.
INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni, FlStatoTrf, kPostIN, kTrasferimento) VALUES ('SFVB', '01', 'IdCausaleRegInc=INC
IdDivisa=EUR
IdTipoTrasporto=1
IdTipoRicavo=VEN
IdContoRicavo=40010001
MaxAbbuono=0.50
IdMastro=CLIT
TipoRigoResoMerce=19
TipoRigoResoScarto=20
CodiceClienteMagazzino=C0099
FlDocAbituale=0
IdCausaleDDT=DDT
IdCausaleFAT=FTV
FlVariaPrezzi=1
FlGestioneGiriVisita=1', 0, 0, 0);
-- Van sales: the central warehouse that refills the agents' vehicles;
-- delivery notes and invoices keep the device's number.
INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni, FlStatoTrf, kPostIN, kTrasferimento) VALUES ('SFVT', '01', 'IdMagazzino=1
FlUsaNumDoc=1', 0, 0, 0);
-- Order collection: imported orders and offers go to the central warehouse and keep the device's number.
INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni, FlStatoTrf, kPostIN, kTrasferimento) VALUES ('SFVR', '01', 'IdMagazzino=1
FlUsaNumDoc=1', 0, 0, 0);
-- Split payment for the customers that are public bodies, from 1 July 2017.
INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni, FlStatoTrf, kPostIN, kTrasferimento) VALUES ('BCGE', '01', 'FlSplitPayment=1
DataInizioSplitPayment=01/07/2017', 0, 0, 0);
-- Sales: the cost item of the goods themselves in the cost details of stock movements.
INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni, FlStatoTrf, kPostIN, kTrasferimento) VALUES ('SVEN', '01', 'IdCostoMerce=MERCE', 0, 0, 0);
-- Fixed assets: the depreciation causals.
INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni, FlStatoTrf, kPostIN, kTrasferimento) VALUES ('BCES', '01', 'IdCausAmmOrd=AMO
IdCausAmmAnt=AMA
IdCausAmmRid=AMR', 0, 0, 0);
