-- The demo company. Every file of this folder holds the rows of one table of
-- the DEMO company database, in the portable SQL subset (plain literals,
-- dates as 'YYYY-MM-DD HH:MM:SS.zzz'); later work adds its tables here.
INSERT INTO Ditta (IdDitta, RagioneSociale, DatiAggiuntivi, RagioneSocialeBollati, DatiAggiuntiviBollati, Indirizzo, IdCap, Localita, IdProvincia, IdNazione, PartitaIVA, CodiceFiscale, Telefono, EMail)
VALUES ('DEMO', 'Ferramenta Demo S.r.l.', 'Forniture per l''industria', '', '', 'Via dell''Artigianato 12', '40128', 'Bologna', 'BO', 'IT', '01234560377', '01234560377', '051 0000000', 'info@ferramenta-demo.example');
