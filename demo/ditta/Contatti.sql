-- A contact person of the first customer.
INSERT INTO Contatti (IdContoTp, IdConto, IdContatto, RagioneSociale, Localita, EMail, EMailPEC) VALUES ('CL', 'C0001', 1, 'Marco Rinaldi', 'Bologna', 'marco.rinaldi@rinaldi-demo.it', '');
