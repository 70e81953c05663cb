-- Configuration sections the demo sets; every other option takes its default
-- when the company is first initialised. Discounts are stored as positive
-- percentages that reduce (10 is 10 % off), so the discount sign is -1.
INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni, FlStatoTrf, kPostIN, kTrasferimento) VALUES ('BBAS', '01', 'FlMonetaConto=1
FlNumScontiT=2
FlNumScontiR=3
FlTipoSconti=-1
FlLivelliConto=3
FlGesSaldiCliFor=2', 0, 0, 0);
INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni, FlStatoTrf, kPostIN, kTrasferimento) VALUES ('BBAS', '03', 'IdDivisaLire=ITL
IdDivisaEuro=EUR
IdNazioneDef=IT
IdIvaVendite=22
IdIvaAcquisti=22', 0, 0, 0);
INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni, FlStatoTrf, kPostIN, kTrasferimento) VALUES ('BMAG', '01', 'IdCausaleRimIniz=RI', 0, 0, 0);
